#pragma once
// The garage hub: the main menu around the car on the floor. Shows the shown car's maker and
// name, keeps the four game options, greets a first-time player, runs the car shop and starts
// single player or the multiplayer lobby with the chosen car.
//
// Sits on the garage controller object beside SharedData, the camera manager and the
// customisation controllers; the scene builder binds every reference below.
#include <memory>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Resources.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class SharedData;
class CameraManager;
class ScenesLoader;
class AlarmWindow;
class LoadingCarGaragePanel;

class GarageManager : public Component {
  public:
    // --- siblings on the garage controller object (found at start when not bound) ---
    Ref<SharedData> shared;
    Ref<CameraManager> cameraManager;

    // --- car detail panel ---
    Ref<GameObject> CarDetails;
    Ref<Image> CompanyLogo;
    Ref<Text> CarName;
    Ref<Text> CompanyName;
    std::shared_ptr<Sprite> NoCompany;  // placeholder logo

    // --- main buttons and panels ---
    Ref<Button> StartButton;
    Ref<Button> CustomizeButton;
    Ref<Button> UpgradeButton;
    Ref<Button> CarShopButton;
    Ref<GameObject> Top_Panel;    // child 0 the wallet bar, child 1 the hub's top buttons
    Ref<GameObject> Under_Panel;  // animator bool "Open"
    Ref<GameObject> SidePanel;    // animator bool "Open"
    Ref<Button> sidePanelButton;  // opens and closes the side panel
    Ref<GameObject> SelectGameMode;
    Ref<GameObject> CarShop_Panel;
    Ref<GameObject> CarBuyWindow;
    // The confirmation's price: the figure and its coin or diamond.
    Ref<Text> CarBuyPrice;
    Ref<Image> CarBuyCurrency;
    Ref<GameObject> CarFeePanel;  // child 0 currency image, child 1 price text
    Ref<GameObject> NoCoinWindow;
    Ref<GameObject> NoDiamondWindow;
    Ref<GameObject> backButton;  // child 0 is the button itself
    Ref<AlarmWindow> alarmWindow;
    Ref<GameObject> CameraPanel;  // the photo mode's panel, hidden when the shop is left

    // --- game options ---
    Ref<Button> NormalButton, DriftButon, DriftPlusButton;
    Ref<Button> dayButton, nightButton;
    Ref<Button> noTrafficButton, trafficButton;
    Ref<Button> sunnyButton, cloudyButton, rainyButton, snowyButton;

    // --- car shop ---
    Ref<ScenesLoader> SC;  // the scene's loading screen
    Ref<LoadingCarGaragePanel> loadingCars;
    std::shared_ptr<Sprite> Coin_Sprite, Diamond_Sprite;
    Ref<GameObject> carShopCanvas;          // the car list
    std::shared_ptr<Prefab> carShopDetail;  // one list button; child 0 is its image
    Ref<Button> BuyCarButton;               // a right-to-left caption child: "خرید" or "انتخاب"
    Ref<Button> NextCarButton, BackCarButton;
    Ref<GameObject> testDriveButton;  // the rewarded test drive, shown with the price

    void Start() override;
    void Update() override;

    // --- hub ---
    void GameMode(int mode);
    void GameTime(int time);
    void GameTraffic(int traffic);
    void GameWeather(int weather);
    void StartGame();
    void OpenSelectPanel();
    void SinglePlayer();
    // The shown car for a timed drive in the city (the rewarded test drive).
    void TestDrive();
    void MultiPlayer();
    void SidePanelButton();
    void FirstPlay();
    void SyncCarChange();

    // --- car shop ---
    void CarShop();
    void ExitCarShop();
    void NextCar();
    void BackCar();
    void RefreshSelectCarPanel();
    void SelectCar();
    void carBuyIntialize(int id);
    void CarisLock();
    void CarisUnlock();
    void CheckLockCarAgain();

    // For SharedData while it shows a car: the car-loading panel, emptied to the placeholder.
    void ShowLoadingPanel();
    void HideLoadingPanel();

  private:
    void findSiblings();
    void backButtonPressable(bool on);
    // Whether the shown car can be driven; when not (the catalogue did not load), the player is
    // told and the stored choice is left as it was.
    bool shownCarDrivable();
    void writeChosenCar();
    void loadThroughLoadingScreen(const std::string& scene);
    void browseTo(int position);
    void chooseCarFromList(int position);
    void showBrowsedCar();
    void pickUpShownCar();
    void setModeRow(int mode);
    void syncWorldRows();
    void setTimeRow(int time);
    void setTrafficRow(int traffic);
    void setWeatherRow(int weather);
    void setBuyCaption(const char* caption);

    bool arrowsWaitForCar_ = false;  // an arrow step is loading its car
    int pendingPurchase_ = -1;       // the catalogue index the open confirmation is for
};

}  // namespace kavrel
