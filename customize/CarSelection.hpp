#pragma once
// The showroom of the tuning scene: a row of car models, one shown at a time, with its name,
// logo, price, ownership and four stat bars. Its tuning screen (CarTuning) sits on the same
// object. Keys use the shown car's showroom index.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;
class CarTuning;

class CarSelection : public Component {
  public:
    static constexpr size_t kMaxNameLength = 10;
    static constexpr float kPanelClose = 1.5f;  // seconds a closing panel stays up

    int Selected = 0;
    std::vector<Ref<GameObject>> Cars;
    std::vector<std::string> CarsName;
    std::vector<int> FeeCars;  // coins
    std::vector<int> BouyedCar;
    std::vector<float> speedCar, torqeCar, brakeCar, steerCar;

    Ref<CarTuning> tuning;
    Ref<Text> carNameText;
    Ref<GameObject> buyPanel;  // "Buy"/"Fee" holds the price text
    Ref<GameObject> confirmPanel;
    Ref<Text> confirmText;
    Ref<Button> customizeButton, playButton, shotButton, nextButton, backButton;
    Ref<GameObject> infoPanel;  // children "Speed", "Torqe", "Brake", "Steer"; child 0 of each is the bar
    Ref<GameObject> registerWindow;
    Ref<InputField> nameInput;
    Ref<GameObject> SettingPanel, AboutPanel;
    Ref<Text> versionText;
    Ref<Button> tiltButton, touchButton;  // the "Controll" choice
    Ref<AudioSource> audioSource;

    void Start() override;

    void NextCar();
    void BackCar();
    void BuyCar();
    void BuyCarConfirm(int yes);
    // The registration window's OK: a name of 1 to 10 characters is kept as "Name".
    void RegisterName();

    void ShowOwnership();
    void ShowStats();

    // Panels open at once and close a moment after their close buttons.
    void SettingActive(bool open);
    void AboutActive(bool open);
    // 1 tilt, 0 touch.
    void ControllSelect(int tilt);
    void SoundSt(std::shared_ptr<AudioClip> clip);

  private:
    void openPanel(const Ref<GameObject>& panel);
    Routine closeLater(Ref<GameObject> panel, int generation);
    void showControll(int tilt);
    int panelGeneration_ = 0;  // a reopened panel outlives the close pending before it
    void showCar();
    int count() const { return static_cast<int>(Cars.size()); }
};

}  // namespace kavrel
