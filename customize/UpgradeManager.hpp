#pragma once
// The garage's upgrade window: per car, four engine steps, four gearbox steps, the remap once
// both ladders are full, and five extras bought once and then switched. It only writes the
// store; the city reads the keys when it spawns the car. It also keeps the hub's bars up to
// date for whichever car is shown.
#include <array>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class SharedData;
class GarageManager;
class CustomizeManager;

class UpgradeManager : public Component {
  public:
    Ref<SharedData> shared;
    Ref<GarageManager> gm;
    Ref<CustomizeManager> cm;

    int Rpm_Level = 0, Speed_Level = 0;
    int rpmNextUp = 0, speedNextUp = 0;
    std::array<int, 4> RpmUpgradeCost{}, SpeedUpgradeCost{};  // coins; the catalogue's when unset
    bool remaped = false, useRemaped = false;
    bool nitro = false, backfire = false, smoker = false, turbo = false, peno = false;
    bool useNitro = false, useBackfire = false, useSmoker = false, useTurbo = false, usePeno = false;

    static constexpr int kRemapCost = 10;  // diamonds

    Ref<GameObject> UpgradeWindow;
    // Child 0's child 0 is the ladder's fill bar; children "Min", "Step1", "Step2", "Step3",
    // "Max" are its labels.
    Ref<Button> RPMUpgrade, SpeedUpgrade;
    Ref<GameObject> RpmUpgrade_Fee, SpeedUpgrade_Fee;  // child 0 the coin icon, child "Price" the label
    Ref<GameObject> BuyRpmWindow, BuySpeedWindow, BuyRemapWindow, nitroBuyWindow, backFireBuyWindow,
        SmokerBuyWindow, turboBuyWindow, penoBuyWindow;
    // Child 1 holds the label ("Label"), the background image and, as its child 1, the price icon.
    Ref<Button> RemapButton, nitroButton, backFireButton, SmokerButton, TurboButton, penoButton;
    Ref<Image> SpeedFill, rpmFill;  // child 0 the catalogue maximum, child 1 the current value
    Ref<Text> SpeedText, SpeedUpText, rpmText, rpmUpText;
    Ref<Image> brakeFill, steerFill, comFill;  // child 0's fill

    void Start() override;

    void EnterUpgrade();
    void HideUpgradeWindow();
    void SyncCarInfos();

    void Rpm_Upgrade();
    void IntializeRpmUp(int up);
    void Speed_Upgrade();
    void IntializeSpeedUp(int up);
    void RemapUp();
    void RemapIntialize(int ok);
    void NitroUp();
    void nitroIntialize(int buy);
    void BackFireUp();
    void backFireIntialize(int buy);
    void SmokerUp();
    void smokerIntialize(int buy);
    void TurboUp();
    void turboIntialize(int buy);
    void PenoUp();
    void penoIntialize(int buy);

    // The ladder's five values for catalogue minimum m and maximum M: m, q1, mid, q3, M. Step k
    // (bought from level k - 1) stores entry k.
    static std::array<int, 5> StepValues(int m, int M);

  private:
    enum Extra { kNitro, kBackfire, kSmoker, kTurbo, kPeno, kExtraCount };
    struct ExtraSlot {
        bool* bought;
        bool* on;
        Ref<Button>* button;
        Ref<GameObject>* window;
    };
    ExtraSlot slot(int extra);
    void findSiblings();
    int car() const;
    void drawExtra(const Ref<Button>& button, bool bought, bool on, int price, const char* onLabel,
                   const char* offLabel);
    void drawLadder(const Ref<Button>& ladder, int level, const std::array<int, 5>& steps);
    void drawFee(const Ref<GameObject>& fee, int level, const std::array<int, 4>& costs);
    void extraUp(int extra);
    void extraIntialize(int extra, int buy);
    void noCoins();
    void stepUp(bool engine);
    void stepIntialize(bool engine, int up);
};

}  // namespace kavrel
