#pragma once
// An Iranian number plate on a car model: two digits, a letter, three digits and a two-digit
// region, drawn from sprites into eight glyph slots. A car has one or more (front and rear).
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Object.hpp"

namespace kavrel {

class Sprite;
class SpriteRenderer;

class CarPlate : public Component {
  public:
    std::string fullPelakText;                        // digits 0-1, the letter's Latin code, digits 2-6
    bool nullPelak = false;                           // the car drives without a plate
    std::array<Ref<SpriteRenderer>, 8> pelakSprites;  // glyph slots in plate-text order
    std::array<std::shared_ptr<Sprite>, 10> numbersSprites;  // digit d drawn with entry d
    std::array<std::shared_ptr<Sprite>, 14> alphasSprites;   // letters in the plate table's order

    void Start() override { SetPelak(); }
    // Draw fullPelakText; hides the plate when the text is empty or nullPelak is set.
    void SetPelak();

    // Index of a letter's Latin code in the plate table ("A" -> 0 ... "M" -> 13), -1 when unknown.
    static int LetterIndex(char code);
    // Eight characters, a digit everywhere but position 2, which holds a letter code: the only
    // form the plate panel stores.
    static bool IsPlateText(std::string_view text);
};

}  // namespace kavrel
