#pragma once
// The single-player city game: spawns the player's car dressed from the store, applies the
// options chosen in the garage, pays drift streaks in coins, runs the pause menu and a timed
// test drive, and sells fuel and air-suspension charge from the pause menu. Sits on the city's
// controller object with every mission controller.
#include <memory>
#include <string>

#include "platform/core/Object.hpp"

namespace kavrel {

class Button;
class CarController;
class Cubemap;
class MoeiManager;
class Slider;
class Text;

class SingleManager : public Component {
  public:
    int Car_Id = 0;
    Ref<CarController> MyCar;
    Ref<GameObject> SpawnPoint;
    Ref<GameObject> CarsTraffic;
    bool hasTimer = false;
    float timeToEnd = 120;
    Ref<Text> timeEndText;
    Ref<GameObject> timerEndPanel;
    int drift_p = 0;
    float car_Sound = 1, ui_Sound = 1;
    std::shared_ptr<Cubemap> gameCubemap;
    Ref<GameObject> TrapAnimator;
    Ref<GameObject> PausePanel, pausePanelOption;
    Ref<Button> SteeringWheel, ButtonSteer, SensorSteer;
    Ref<Button> lowGraphic, mediumGraphic, highGraphic;
    Ref<Button> AutoGear, ManualGear;
    Ref<GameObject> gearUp, gearDown;
    Ref<Text> CurrentGearShow;
    Ref<Slider> CarVolumeSlider, UiVolumeSlider;
    Ref<Text> CoinInGame, DiamondInGame;
    Ref<Button> UpDownKey;
    Ref<GameObject> BenzinWindow;
    Ref<Button> BenzinCoinButton;
    Ref<GameObject> PenoBuyWindow;
    Ref<Button> PenoCoinButton;
    Ref<GameObject> PenomaticWindow;
    Ref<Slider> fLeftPeno, fRightPeno, RleftPeno, rRightPeno;
    Ref<GameObject> controlUi;
    bool mapFailed = false;  // the scene's map did not read; set by the scene builder

    static inline Ref<SingleManager> instance;
    static inline Ref<MoeiManager> M;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    void StopButon() { togglePause(); }
    void StopPanel() { togglePause(); }
    void pausePanelResume();
    void pausePanelOptions();
    void pausePanelExit();
    void Controller(int id);
    void GraphicSet(int level);
    void SelectGearboxType(int d);
    void change_Car_Sound(float v);
    void change_Ui_Sound(float v);
    void upDownButon();
    void BenzinPanel();
    void BenzinBuyCoin();
    void PenomaticBut();
    void PenoIntialize(int id);
    void OpenPeno();
    void frontLeftPeno(float v) { setTravel(0, v); }
    void frontRigtPeno(float v) { setTravel(1, v); }
    void rearLeftPeno(float v) { setTravel(2, v); }
    void rearRightPeno(float v) { setTravel(3, v); }

    // One drift tick: the streak grows while the car drifts and pays when it ends.
    void DriftTick();
    // The test drive's label for the time left: minutes and seconds, two digits each.
    static std::string TimerLabel(float secondsLeft);
    // The manual gearbox's label: "R" in reverse, else the gear number from 1.
    static std::string GearLabel(int gear);
    bool paused() const;

  private:
    void togglePause();
    void resumeTime();
    void spawnCar();
    void refreshWallet();
    void setSteeringRow(int id);
    void setGraphicRow(int level);
    void setGearboxRow(bool manual);
    void setTravel(int wheel, float v);
    void endStreak();
};

// The gear label on the touch-screen controls; shown only with the touch device.
class CustomGearMobile : public Component {
  public:
    Ref<Text> label;
    void OnEnable() override;
    void ResetGear();
};

}  // namespace kavrel
