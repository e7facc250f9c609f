#include "garage/GarageManager.hpp"

#include <algorithm>
#include <string>

#include "catalogue/Catalogue.hpp"
#include "garage/AlarmWindow.hpp"
#include "garage/CameraManager.hpp"
#include "garage/GarageEvents.hpp"
#include "garage/LoadingCarGaragePanel.hpp"
#include "garage/SharedData.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/SaveManager.hpp"
#include "playerdata/Wallet.hpp"
#include "shell/ScenesLoader.hpp"

namespace kavrel {

namespace {

constexpr const char* kWelcomeTitle = "خوش آمدید";
constexpr const char* kWelcomedMark = "WelcomeShown";
constexpr const char* kWelcomeText =
    "سلام به بازي کاورل خوش آمديد. \n لطفا از نمايشگاه خودرو ها ديدن فرماييد.";
constexpr const char* kChooseCarTitle = "انتخاب خودرو";
constexpr const char* kChooseCarText = "لطفا خودروی خود را از فروشگاه انتخاب نمایید.";
constexpr const char* kNoCarsTitle = "خطا";
constexpr const char* kNoCarsText = "اطلاعات خودروها بارگذاری نشد و شروع بازی ممکن نیست.";
constexpr const char* kBuyCaption = "خرید";
constexpr const char* kSelectCaption = "انتخاب";

// Unbound references are skipped here and in the helpers below, so callers can switch whole groups
// of controls without testing each binding.
void SetPressable(const Ref<Button>& b, bool on) {
    if (b) b->interactable = on;
}

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

void ShowChild(const Ref<GameObject>& o, size_t index, bool on) {
    if (!o) return;
    if (GameObject* c = o->childAt(index)) c->SetActive(on);
}

void SetOpen(const Ref<GameObject>& panel, bool open) {
    if (!panel) return;
    if (auto* a = panel->get<Animator>()) a->SetBool("Open", open);
}

// "SavedCar" as a catalogue index, or -1 while the player has never chosen a car.
int SavedCar(size_t catalogueSize) {
    int saved = PlayerStore::GetInt(Keys::SavedCar, Keys::Defaults::SavedCar);
    // The -1 must be caught before clamping, because a clamped index can no longer say that no car
    // was chosen.
    if (saved == -1) return -1;
    return ClampIndex(saved, catalogueSize);
}

// The car-controller preset of each driving mode.
void ApplyPreset(int mode) {
    // The mode is the array index: 0 gives Simulator, 1 Drift and 2 DriftPlus. Another value keeps
    // the current preset.
    constexpr DrivingBehavior kPresets[] = {DrivingBehavior::Simulator, DrivingBehavior::Drift,
                                            DrivingBehavior::DriftPlus};
    if (mode >= 0 && mode <= 2) CarControllerSettings::setBehaviorType(kPresets[mode]);
}

}  // namespace

// --- hub ----------------------------------------------------------------------------------

void GarageManager::findSiblings() {
    // Looks up only what is still unbound, so it can be repeated. CarShop, SelectCar and others
    // call it themselves instead of relying on Start having run.
    if (!shared) shared = getComponent<SharedData>();
    if (!cameraManager) cameraManager = getComponent<CameraManager>();
}

void GarageManager::Start() {
    findSiblings();
    SyncCarChange();

    // A drift choice lasts one visit: the next visit starts in drift plus.
    if (!PlayerStore::HasKey(Keys::GameMode)) {
        // The row and preset are set without storing anything, so this branch leaves the key
        // absent.
        setModeRow(0);
        ApplyPreset(0);
    } else {
        int mode = PlayerStore::GetInt(Keys::GameMode);
        if (mode == 1) {
            // Store, row and preset all end at 2, since the local copy is changed as well.
            PlayerStore::SetInt(Keys::GameMode, 2);
            mode = 2;
        }
        if (mode == 0 || mode == 2) {
            setModeRow(mode);
            ApplyPreset(mode);
        }
    }

    syncWorldRows();
}

// Time of day, traffic and weather rows from the store; values outside a row leave it as it is.
void GarageManager::syncWorldRows() {
    // Absent keys read as 0, so a new player sees the day, traffic and sunny buttons marked as the
    // current choices.
    int time = PlayerStore::GetInt(Keys::GameTimes, 0);
    if (time == 0 || time == 1) setTimeRow(time);

    int traffic = PlayerStore::GetInt(Keys::GameTraffic, 0);
    if (traffic == 0 || traffic == 1) setTrafficRow(traffic);

    int weather = PlayerStore::GetInt(Keys::WeatherGame, 0);
    if (weather >= 0 && weather <= 3) setWeatherRow(weather);
}

void GarageManager::Update() {
    // An arrow step keeps both arrows locked until its car has loaded.
    if (arrowsWaitForCar_ && shared && !shared->refreshing()) {
        arrowsWaitForCar_ = false;
        // Both arrows are released even at an end of the list; NextCar and BackCar check the range
        // themselves.
        SetPressable(NextCarButton, true);
        SetPressable(BackCarButton, true);
    }
}

// In each option row the locked button marks the current choice. Mode 2, for example, locks
// DriftPlusButton and frees the other two.
void GarageManager::setModeRow(int mode) {
    SetPressable(NormalButton, mode != 0);
    SetPressable(DriftButon, mode != 1);
    SetPressable(DriftPlusButton, mode != 2);
}

void GarageManager::setTimeRow(int time) {
    SetPressable(dayButton, time != 0);
    SetPressable(nightButton, time != 1);
}

// The value 1 stands for no traffic, so it locks noTrafficButton and 0 locks trafficButton.
void GarageManager::setTrafficRow(int traffic) {
    SetPressable(trafficButton, traffic != 0);
    SetPressable(noTrafficButton, traffic != 1);
}

void GarageManager::setWeatherRow(int weather) {
    SetPressable(sunnyButton, weather != 0);
    SetPressable(cloudyButton, weather != 1);
    SetPressable(rainyButton, weather != 2);
    SetPressable(snowyButton, weather != 3);
}

// Reads the choices back from the store. Unlike Start it keeps a stored mode 1, so a drift choice
// made during this visit is still shown.
void GarageManager::OpenSelectPanel() {
    int mode = PlayerStore::GetInt(Keys::GameMode, 0);
    if (mode >= 0 && mode <= 2) {
        setModeRow(mode);
        ApplyPreset(mode);
    }
    syncWorldRows();
}

void GarageManager::GameMode(int mode) {
    // A mode out of range is refused before the preset, the row or the store is touched.
    if (mode < 0 || mode > 2) return;
    ApplyPreset(mode);
    setModeRow(mode);
    PlayerStore::SetInt(Keys::GameMode, mode);
}

void GarageManager::GameTime(int time) {
    // The row moves only for 0 and 1 while the value is stored regardless; syncWorldRows makes the
    // same test when it reads it back.
    if (time == 0 || time == 1) setTimeRow(time);
    PlayerStore::SetInt(Keys::GameTimes, time);
}

void GarageManager::GameTraffic(int traffic) {
    // Any non-zero argument becomes 1, so the row and the store only receive 0 or 1.
    int value = traffic != 0 ? 1 : 0;
    setTrafficRow(value);
    PlayerStore::SetInt(Keys::GameTraffic, value);
}

void GarageManager::GameWeather(int weather) {
    if (weather >= 0 && weather <= 3) setWeatherRow(weather);
    PlayerStore::SetInt(Keys::WeatherGame, weather);
}

void GarageManager::StartGame() {
    bool panelShown = SelectGameMode && SelectGameMode->activeSelf();
    SetPressable(CustomizeButton, panelShown);
    SetPressable(UpgradeButton, panelShown);
    SetPressable(CarShopButton, panelShown);
    backButtonPressable(false);
    // The lobby sends this one as the player's car.
    if (shared && shared->shownEntry())
        SettingsStore::SetInt(Keys::Settings::SelectedCar, shared->carGarageId);
    Show(SelectGameMode, !panelShown);
}

bool GarageManager::shownCarDrivable() {
    if (shared && shared->shownEntry() &&
        Resources::Exists("OfflineCars/" + std::to_string(shared->carGarageId)))
        return true;
    // The city would only send the player back here, and the choice written on the way would be lost.
    Log::Error(
        "Cannot start: the shown car has no model to drive (the catalogue did not load); staying in the "
        "garage");
    if (alarmWindow) alarmWindow->ShowError(kNoCarsTitle, kNoCarsText);
    return false;
}

// Stores two different numbers: the catalogue index of the shown car, and the id that SharedData
// took from the loaded model. Both fall back to 0 without SharedData. It also clears the timer
// flag, so a timed drive must set the flag afterwards.
void GarageManager::writeChosenCar() {
    PlayerStore::SetBool(Keys::TimerPlaying, false);
    PlayerStore::SetInt(Keys::SelectedCar, shared ? shared->carGarageId : 0);
    PlayerStore::SetInt(Keys::SelectedCarMulti, shared ? shared->SelectedCar_Id : 0);
}

void GarageManager::loadThroughLoadingScreen(const std::string& scene) {
    if (SC) {
        SC->LoadScene(scene);
        return;
    }
    Log::Error("The garage has no loading screen; opening " + scene + " directly");
    SceneManager::LoadScene(scene);
}

void GarageManager::SinglePlayer() {
    if (!shownCarDrivable()) return;
    writeChosenCar();
    PlayerStore::SetString(Keys::SingleMap, "map0");
    loadThroughLoadingScreen("LoadSingle");
}

void GarageManager::TestDrive() {
    if (!shownCarDrivable()) return;
    writeChosenCar();
    PlayerStore::SetBool(Keys::TimerPlaying, true);
    PlayerStore::SetString(Keys::SingleMap, "map0");
    loadThroughLoadingScreen("LoadSingle");
}

void GarageManager::MultiPlayer() {
    if (!shownCarDrivable()) return;
    writeChosenCar();
    loadThroughLoadingScreen("LoadMultiplayer");
}

void GarageManager::SidePanelButton() {
    if (!SidePanel) return;
    // The animator's own bool is the only record of the panel's state, so the toggle stays right
    // after the shop has closed the panel through SetOpen.
    if (auto* a = SidePanel->get<Animator>()) a->SetBool("Open", !a->GetBool("Open"));
}

void GarageManager::FirstPlay() {
    HideLoadingPanel();
    SetPressable(StartButton, false);
    SetPressable(UpgradeButton, false);
    SetPressable(CustomizeButton, false);
    SetPressable(CarShopButton, true);
    // Once a run: a player back from a test drive without a car has read it already. The mark
    // outlives the garage scene and goes with the engine.
    if (alarmWindow && !FindObject(kWelcomedMark, true)) {
        alarmWindow->ShowError(kWelcomeTitle, kWelcomeText);
        if (Scene* scene = object().scene()) SceneManager::DontDestroyOnLoad(scene->add(kWelcomedMark));
    }
    if (CompanyLogo) CompanyLogo->sprite = NoCompany;
    if (CompanyName) CompanyName->text.clear();
    if (CarName) CarName->text.clear();
    Show(CarDetails, false);
    SetPressable(sidePanelButton, false);
}

void GarageManager::SyncCarChange() {
    findSiblings();
    bool chosen = PlayerStore::GetInt(Keys::SavedCar, Keys::Defaults::SavedCar) != -1;
    bool messageUp = alarmWindow && alarmWindow->isShowing();
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    if ((chosen || !messageUp) && entry) {
        if (CompanyLogo) CompanyLogo->sprite = entry->CompanyLogo;
        if (CarName) CarName->text = entry->CarName;
        if (CompanyName) CompanyName->text = entry->CompanyName;
    } else {
        if (CompanyLogo) CompanyLogo->sprite = NoCompany;
        if (CarName) CarName->text.clear();
        if (CompanyName) CompanyName->text.clear();
    }
    GarageEvents::carShown.Invoke(
        CarShown{CarShown::Moment::Details, object(), shared ? shared->currentCarGarage() : nullptr});
}

void GarageManager::ShowLoadingPanel() {
    // ShowEmpty leaves a panel that is already up alone, so the details showBrowsedCar put there
    // survive the load's own call to this method.
    if (loadingCars) loadingCars->ShowEmpty(NoCompany);
}

void GarageManager::HideLoadingPanel() {
    if (loadingCars) loadingCars->Clear(NoCompany);
}

// --- car shop -----------------------------------------------------------------------------

void GarageManager::backButtonPressable(bool on) {
    if (!backButton) return;
    if (GameObject* c = backButton->childAt(0))
        if (auto* b = c->get<Button>()) b->interactable = on;
}

void GarageManager::pickUpShownCar() {
    RefreshSelectCarPanel();
    GarageEvents::carShown.Invoke(
        CarShown{CarShown::Moment::PickedUp, object(), shared ? shared->currentCarGarage() : nullptr});
}

void GarageManager::CarShop() {
    findSiblings();
    SetPressable(StartButton, false);
    SetPressable(CustomizeButton, false);
    SetPressable(UpgradeButton, false);
    backButtonPressable(true);
    Show(Top_Panel, true);
    ShowChild(Top_Panel, 0, true);
    ShowChild(Top_Panel, 1, false);
    Show(backButton, true);
    Show(CarDetails, true);
    SetOpen(Under_Panel, false);
    Show(CarShop_Panel, true);

    if (shared) {
        int saved = SavedCar(shared->Cars.size());
        // Opening the shop returns to the saved car, or to catalogue index 0 for a player without
        // one. That entry need not be first in the display order.
        shared->carGarageId = saved == -1 ? 0 : saved;
        // Also refreshes carSpawneSortId, so it must run before pickUpShownCar: the rebuilt list
        // uses that position to lock the shown car's button.
        shared->SyncGarageIdWithSelected();
    }

    SetOpen(SidePanel, false);
    SetPressable(sidePanelButton, false);
    pickUpShownCar();
    // The detail panel is shown from here on; a new player's was emptied by the welcome.
    SyncCarChange();
}

void GarageManager::ExitCarShop() {
    findSiblings();
    SetPressable(StartButton, true);
    SetPressable(CustomizeButton, true);
    SetPressable(UpgradeButton, true);
    SetPressable(CarShopButton, true);
    backButtonPressable(false);
    Show(Top_Panel, true);
    ShowChild(Top_Panel, 0, true);
    ShowChild(Top_Panel, 1, true);
    Show(CameraPanel, false);
    Show(Under_Panel, true);
    Show(SidePanel, true);
    Show(backButton, false);
    Show(CarShop_Panel, false);
    SetOpen(Under_Panel, true);
    GarageEvents::carShown.Invoke(
        CarShown{CarShown::Moment::BackToHub, object(), shared ? shared->currentCarGarage() : nullptr});

    int saved = shared ? SavedCar(shared->Cars.size()) : -1;
    if (saved != -1) {
        if (saved != shared->carGarageId) {
            shared->carGarageId = saved;
            shared->SyncGarageIdWithSelected();
            pickUpShownCar();
        }
        SetOpen(SidePanel, false);
        Show(CarDetails, true);
        SetPressable(sidePanelButton, true);
    } else {
        // No car chosen yet: back into the shop.
        if (alarmWindow) alarmWindow->ShowError(kChooseCarTitle, kChooseCarText);
        CarShop();
    }

    CheckLockCarAgain();
    SyncCarChange();
    if (SaveManager::instance) SaveManager::instance->CallSave();
}

void GarageManager::NextCar() {
    if (!shared) return;
    // The size is cast before the subtraction, so an empty list gives -1 instead of wrapping
    // round. A shown car missing from the order has position -1 and steps to position 0 if the
    // list has entries.
    int last = static_cast<int>(shared->carSpawnSort.size()) - 1;
    if (shared->carSpawneSortId >= last) return;
    browseTo(shared->carSpawneSortId + 1);
}

void GarageManager::BackCar() {
    // Stops at the first car and also at -1, the position of a car that is not in the display
    // order.
    if (!shared || shared->carSpawneSortId <= 0) return;
    browseTo(shared->carSpawneSortId - 1);
}

// Needs SharedData and a position inside carSpawnSort; both callers check these first.
void GarageManager::browseTo(int position) {
    SetPressable(NextCarButton, false);
    SetPressable(BackCarButton, false);
    // This button is released by SharedData near the end of dressing the car, whereas Update
    // releases the arrows.
    SetPressable(BuyCarButton, false);
    shared->carSpawneSortId = position;
    // Translates the display position into a catalogue index. If carSpawnSort starts 4, 0, 2,
    // position 2 shows catalogue car 2 and position 0 shows car 4.
    shared->carGarageId = shared->carSpawnSort[position];
    arrowsWaitForCar_ = true;
    showBrowsedCar();
}

void GarageManager::chooseCarFromList(int position) {
    if (!shared || position < 0 || position >= static_cast<int>(shared->carSpawnSort.size())) return;
    // Locks the whole list so a second tap cannot pick another car before the list is rebuilt with
    // fresh buttons.
    if (carShopCanvas)
        for (size_t i = 0; i < carShopCanvas->childCount(); ++i)
            if (auto* b = carShopCanvas->child(i).get<Button>()) b->interactable = false;
    Log::Info(std::to_string(position));
    shared->carGarageId = shared->carSpawnSort[position];
    shared->carSpawneSortId = position;
    showBrowsedCar();
}

// Expects both indexes to be set and SharedData to be present. The panel is filled first, so that
// the load finds it active and keeps this car's name and logo.
void GarageManager::showBrowsedCar() {
    if (CarManager* entry = shared->shownEntry(); entry && loadingCars)
        loadingCars->ShowCar(entry->CompanyLogo, entry->CarName, entry->CompanyName, entry->specialCar);
    shared->SyncGarageIdWithSelected();
    pickUpShownCar();
    SyncCarChange();
}

void GarageManager::RefreshSelectCarPanel() {
    if (!carShopCanvas || !shared) return;
    // Counting forward reaches each child only as long as Destroy leaves the child list unchanged
    // during the loop.
    for (size_t i = 0; i < carShopCanvas->childCount(); ++i) Destroy(carShopCanvas->child(i));
    if (!carShopDetail) return;

    size_t count = std::min(shared->Cars.size(), shared->carSpawnSort.size());
    float itemWidth = 0;
    for (size_t i = 0; i < count; ++i) {
        int index = shared->carSpawnSort[i];
        // A bad index is skipped but its slot stays empty, because positions use i and the strip's
        // width uses count.
        if (index < 0 || static_cast<size_t>(index) >= shared->Cars.size()) continue;
        const CarManager& entry = shared->Cars[static_cast<size_t>(index)];
        GameObject& item = Resources::Instantiate(*carShopDetail, carShopCanvas.get());
        item.setName(entry.CarName);
        if (GameObject* pic = item.childAt(0))
            if (auto* img = pic->get<Image>())
                img->sprite = Resources::Load<Sprite>("CarsLogo/" + std::to_string(index));
        if (auto* label = item.getInChildren<Text>(true)) label->text = entry.CarName;
        // Right to left: the first car sits at the right end of the strip.
        if (auto* rt = item.get<RectTransform>()) {
            itemWidth = rt->sizeDelta.x;
            // With items 200 wide the first sits at -100 and the second at -300, and three cars
            // make a strip of 600.
            rt->anchoredPosition.x = -(static_cast<float>(i) + 0.5f) * itemWidth;
        }
        if (auto* b = item.get<Button>()) {
            int position = static_cast<int>(i);
            // The position is captured by value, so each button keeps its own after the loop has
            // moved on.
            b->onClick.AddListener([this, position] { chooseCarFromList(position); });
            // The shown car's own button is locked, so a tap cannot load the same car again.
            b->interactable = position != shared->carSpawneSortId;
        }
    }
    if (auto* content = carShopCanvas->get<RectTransform>())
        content->sizeDelta.x = static_cast<float>(count) * itemWidth;
}

void GarageManager::SelectCar() {
    findSiblings();
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    if (!entry) return;
    if (entry->bought == 1) {
        backButtonPressable(false);
        PlayerStore::SetInt(Keys::SavedCar, shared->carGarageId);
        ExitCarShop();
    } else if (entry->bought == 0) {
        Price price = Price::In(entry->buyWith, entry->car_Cost);
        if (!Wallet::CanAfford(price)) {
            Show(price.currency == Currency::Diamonds ? NoDiamondWindow : NoCoinWindow, true);
        } else {
            pendingPurchase_ = shared->carGarageId;
            if (CarBuyPrice) CarBuyPrice->text = std::to_string(entry->car_Cost);
            if (CarBuyCurrency)
                CarBuyCurrency->sprite = price.currency == Currency::Diamonds ? Diamond_Sprite : Coin_Sprite;
            Show(CarBuyWindow, true);
        }
    }
}

void GarageManager::carBuyIntialize(int id) {
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    Ref<GameObject> shortWindow;  // opened after the windows below are closed, or it would close too
    if (id != 0 && entry) {
        Price price = Price::In(entry->buyWith, entry->car_Cost);
        if (pendingPurchase_ != shared->carGarageId) {
            // The shown car changed behind the open confirmation: it was not this car's.
            Log::Warning("Car purchase cancelled: the shown car changed");
        } else if (Purchases::Buy(price,
                                  [&] { PlayerStore::SetInt(Keys::YourCars(shared->SelectedCar_Id), 1); })) {
            entry->bought = 1;
            CarisUnlock();
        } else {
            shortWindow = price.currency == Currency::Diamonds ? NoDiamondWindow : NoCoinWindow;
        }
    }
    pendingPurchase_ = -1;
    Show(CarBuyWindow, false);
    Show(NoDiamondWindow, false);
    Show(shortWindow, true);
}

void GarageManager::setBuyCaption(const char* caption) {
    if (!BuyCarButton) return;
    if (auto* t = BuyCarButton->object().getInChildren<Text>(true)) t->text = caption;
}

// SharedData calls this or CarisUnlock after dressing a car, in the hub as well as in the shop, so
// both return early unless the shop panel is open.
void GarageManager::CarisLock() {
    if (!CarShop_Panel || !CarShop_Panel->activeSelf()) return;
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    Show(CarFeePanel, true);
    Show(testDriveButton, true);
    if (CarFeePanel && entry) {
        if (GameObject* c = CarFeePanel->childAt(0))
            if (auto* img = c->get<Image>()) img->sprite = entry->buyWith == 1 ? Diamond_Sprite : Coin_Sprite;
        if (GameObject* c = CarFeePanel->childAt(1))
            if (auto* t = c->get<Text>()) t->text = std::to_string(entry->car_Cost);
    }
    setBuyCaption(kBuyCaption);
}

void GarageManager::CarisUnlock() {
    if (!CarShop_Panel || !CarShop_Panel->activeSelf()) return;
    Show(testDriveButton, false);
    Show(CarFeePanel, false);
    setBuyCaption(kSelectCaption);
}

void GarageManager::CheckLockCarAgain() {
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    // Without a catalogue entry the car counts as locked.
    if (entry && entry->bought == 1)
        CarisUnlock();
    else
        CarisLock();
}

}  // namespace kavrel
