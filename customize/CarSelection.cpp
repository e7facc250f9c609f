#include "customize/CarSelection.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "customize/CarTuning.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {

// Gives the fallback for a negative or too large index, so a stat or price list shorter than Cars
// is harmless to read.
template <class T>
T At(const std::vector<T>& v, int i, T fallback) {
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : fallback;
}

// A stat row: its bar filled to the share of the scale, and its "Value" label (when it has
// one) showing the figure itself, so the bar is read against a number.
void Fill(GameObject* row, float value, float scale) {
    GameObject* bar = row ? row->childAt(0) : nullptr;
    if (auto* img = bar ? bar->get<Image>() : nullptr) img->setFillAmount(value / scale);
    if (GameObject* label = row ? row->findChild("Value") : nullptr)
        if (auto* t = label->get<Text>()) t->text = std::to_string(static_cast<int>(std::lround(value)));
}

}  // namespace

void CarSelection::Start() {
    if (!tuning) tuning = getComponent<CarTuning>();
    Selected = 0;
    if (PlayerStore::HasKey(Keys::Showroom::FirstCar)) {
        // Stepping there keeps every check the arrows make, so a stale index stops at the row's end.
        int steps = PlayerStore::GetInt(Keys::Showroom::FirstCar, 0);
        // A stored 7 in a row of 5 cars ends at 4, and a negative number or an empty row leaves
        // Selected at 0.
        for (int i = 0; i < steps && Selected + 1 < count(); ++i) ++Selected;
    } else {
        PlayerStore::SetInt(Keys::Showroom::FirstCar, 0);
    }
    showControll(PlayerStore::GetInt(Keys::Showroom::Controll, 0));
    if (versionText) versionText->text = "نسخه " + Application::version();
    showCar();
}

void CarSelection::showCar() {
    // Ownership is read afresh from the store on each call, so BuyCarConfirm has only to write the
    // key before it calls showCar. Just a stored 1 counts as owned.
    BouyedCar.assign(Cars.size(), 0);
    for (size_t i = 0; i < Cars.size(); ++i)
        BouyedCar[i] = PlayerStore::GetInt(Keys::YourCars(static_cast<int>(i)), 0) == 1 ? 1 : 0;
    for (size_t i = 0; i < Cars.size(); ++i)
        if (Cars[i]) Cars[i]->SetActive(static_cast<int>(i) == Selected);
    if (carNameText) carNameText->text = At(CarsName, Selected, std::string());
    if (nextButton) nextButton->interactable = Selected + 1 < count();
    if (backButton) backButton->interactable = Selected > 0;
    if (tuning) tuning->TakeCar(Selected);
    ShowOwnership();
    ShowStats();
}

void CarSelection::ShowOwnership() {
    // Reads the list that showCar has just filled, so it must run after that step. An index
    // outside the list counts as not owned and keeps the three buttons locked.
    bool owned = At(BouyedCar, Selected, 0) == 1;
    if (buyPanel) {
        buyPanel->SetActive(!owned);
        if (GameObject* fee = buyPanel->findDeep("Fee"))
            if (auto* t = fee->getInChildren<Text>(true)) t->text = std::to_string(At(FeeCars, Selected, 0));
    }
    for (auto* b : {&customizeButton, &playButton, &shotButton})
        if (*b) (*b)->interactable = owned;
}

void CarSelection::ShowStats() {
    if (!infoPanel) return;
    Fill(infoPanel->findChild("Speed"), At(speedCar, Selected, 0.0f), 220.0f);
    Fill(infoPanel->findChild("Torqe"), At(torqeCar, Selected, 0.0f), 2000.0f);
    Fill(infoPanel->findChild("Brake"), At(brakeCar, Selected, 0.0f), 3000.0f);
    Fill(infoPanel->findChild("Steer"), At(steerCar, Selected, 0.0f), 100.0f);
}

void CarSelection::NextCar() {
    if (Selected + 1 >= count()) return;
    ++Selected;
    showCar();
}

void CarSelection::BackCar() {
    if (Selected <= 0) return;
    --Selected;
    showCar();
}

void CarSelection::BuyCar() {
    const int price = At(FeeCars, Selected, 0);
    if (!Wallet::CanAfford(Price::Coins(price))) {
        if (tuning && tuning->NoCoinWindow) tuning->NoCoinWindow->SetActive(true);
        return;
    }
    if (confirmPanel) confirmPanel->SetActive(true);
    if (confirmText)
        confirmText->text = "از خرید این خودرو به قیمت " + std::to_string(price) + " اطمینان دارید؟";
}

void CarSelection::BuyCarConfirm(int yes) {
    if (confirmPanel) confirmPanel->SetActive(false);
    if (yes != 1) return;
    const int car = Selected;
    if (!Purchases::Buy(Price::Coins(At(FeeCars, car, 0)),
                        [car] { PlayerStore::SetInt(Keys::YourCars(car), 1); })) {
        if (tuning && tuning->NoCoinWindow) tuning->NoCoinWindow->SetActive(true);
        return;
    }
    if (buyPanel) buyPanel->SetActive(false);
    showCar();
}

void CarSelection::RegisterName() {
    const std::string name = nameInput ? nameInput->text() : std::string();
    // Counted in characters, not bytes: Persian letters take two bytes each.
    size_t chars = 0;
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so only the other bytes are
    // counted: three Persian letters are six bytes and give 3.
    for (unsigned char c : name)
        if ((c & 0xC0) != 0x80) ++chars;
    if (chars == 0 || chars > kMaxNameLength) return;
    PlayerStore::SetString(Keys::Showroom::Name, name);
    if (registerWindow) registerWindow->SetActive(false);
}

void CarSelection::SettingActive(bool open) {
    if (!SettingPanel) return;
    // A close begun under number 4 finds 5 here after a reopening, so its late hiding step is
    // skipped.
    ++panelGeneration_;
    if (open)
        openPanel(SettingPanel);
    else
        StartRoutine(closeLater(SettingPanel, panelGeneration_));
}

void CarSelection::AboutActive(bool open) {
    if (!AboutPanel) return;
    ++panelGeneration_;
    if (open)
        openPanel(AboutPanel);
    else
        StartRoutine(closeLater(AboutPanel, panelGeneration_));
}

void CarSelection::openPanel(const Ref<GameObject>& panel) {
    panel->SetActive(true);
    // A panel with an animator is drawn only once it has played its opening.
    if (auto* anim = panel->get<Animator>()) anim->Play("OpenPanel");
}

// Both parameters are taken by value because the routine outlives the call; only panelGeneration_
// is read anew after the wait.
Routine CarSelection::closeLater(Ref<GameObject> panel, int generation) {
    if (auto* anim = panel ? panel->get<Animator>() : nullptr) anim->Play("ClosePanel");
    co_await WaitSeconds{kPanelClose};
    if (panel && generation == panelGeneration_) panel->SetActive(false);
}

void CarSelection::showControll(int tilt) {
    // The chosen way is the one not pressable; an unknown stored value marks neither.
    if (tiltButton) tiltButton->interactable = tilt != 1;
    if (touchButton) touchButton->interactable = tilt != 0;
}

void CarSelection::ControllSelect(int tilt) {
    // Anything but 1 is stored as 0, so one of the two buttons ends up marked as chosen.
    tilt = tilt == 1 ? 1 : 0;
    PlayerStore::SetInt(Keys::Showroom::Controll, tilt);
    showControll(tilt);
}

void CarSelection::SoundSt(std::shared_ptr<AudioClip> clip) {
    if (audioSource && clip) audioSource->PlayOneShot(std::move(clip));
}

}  // namespace kavrel
