#include "car/CarPlate.hpp"

#include <cctype>

#include "platform/render/Render.hpp"

namespace kavrel {

namespace {
// Latin codes of the plate letters, in the order of the letter sprites.
constexpr char kLetterCodes[14] = {'A', 'B', 'J', 'D', 'H', 'V', 'Y', 'N', 'L', 'T', 'S', 'X', 'G', 'M'};
}  // namespace

int CarPlate::LetterIndex(char code) {
    for (int i = 0; i < 14; ++i)
        if (kLetterCodes[i] == code) return i;
    return -1;
}

bool CarPlate::IsPlateText(std::string_view text) {
    if (text.size() != 8 || LetterIndex(text[2]) < 0) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 2 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

void CarPlate::SetPelak() {
    if (fullPelakText.empty() || nullPelak) {
        object().SetActive(false);
        return;
    }
    object().SetActive(true);
    for (int slot = 0; slot < 8; ++slot) {
        SpriteRenderer* r = pelakSprites[slot].get();
        if (!r || slot >= static_cast<int>(fullPelakText.size())) continue;
        char ch = fullPelakText[slot];
        if (slot == 2) {
            // An unknown code keeps whatever letter the slot showed.
            int letter = LetterIndex(ch);
            if (letter >= 0) r->sprite = alphasSprites[letter];
        } else if (std::isdigit(static_cast<unsigned char>(ch))) {
            r->sprite = numbersSprites[ch - '0'];
        }
    }
}

}  // namespace kavrel
