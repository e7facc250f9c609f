#include "garage/SharedData.hpp"

#include <algorithm>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarPlate.hpp"
#include "garage/GarageHooks.hpp"
#include "garage/GarageManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

Ref<SharedData> SharedData::instance;

namespace {
// The car that never wears a spoiler in the garage.
constexpr int kNoSpoilerCar = 30;
}  // namespace

void SharedData::Awake() {
    instance = *this;
    if (!gm) gm = getComponent<GarageManager>();
    if (Cars.empty()) LoadCatalogues();
}

void SharedData::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

void SharedData::LoadCatalogues() {
    const CatalogueData& cat = Catalogue::Get();
    if (!cat.ok) {
        Log::Error("The garage has no catalogue to show");
        return;
    }
    Cars = cat.Cars;
    Rims = cat.Rims;
    Spoilers = cat.Spoilers;
    Decals = cat.Decals;
    carSpawnSort = cat.carSpawnSort;
    for (size_t i = 0; i < Cars.size(); ++i)
        Cars[i].CompanyLogo = Resources::Load<Sprite>("CarsLogo/" + std::to_string(i));
}

void SharedData::Start() {
    // Never chose a car: the hub greets the player and sends them to the shop.
    int saved = PlayerStore::GetInt(Keys::SavedCar, Keys::Defaults::SavedCar);
    if (!PlayerStore::HasKey(Keys::SavedCar) || saved == -1) {
        if (gm) gm->FirstPlay();
        return;
    }
    if (Cars.empty()) {
        Log::Error("The garage cannot show car " + std::to_string(saved) + ": the catalogue is empty");
        return;
    }
    carGarageId = ClampIndex(saved, Cars.size());
    carSpawneSortId = SortPosition(carGarageId);
    SyncGarageIdWithSelected();
}

void SharedData::SyncGarageIdWithSelected() {
    StartRefreshData(carGarageId);
    carSpawneSortId = SortPosition(carGarageId);
}

RoutineHandle SharedData::StartRefreshData(int carId) {
    refreshRoutine = StartRoutine(RefreshData(carId));
    return refreshRoutine;
}

int SharedData::SortPosition(int catalogueIndex) const {
    auto it = std::find(carSpawnSort.begin(), carSpawnSort.end(), catalogueIndex);
    return it == carSpawnSort.end() ? -1 : static_cast<int>(it - carSpawnSort.begin());
}

CarManager* SharedData::shownEntry() {
    if (Cars.empty()) return nullptr;
    return &Cars[static_cast<size_t>(ClampIndex(carGarageId, Cars.size()))];
}

CarGarage* SharedData::currentCarGarage() const {
    return CurrentCar ? CurrentCar->get<CarGarage>() : nullptr;
}

CarLook SharedData::Look() const {
    CarLook look;
    look.Car_Id = SelectedCar_Id;
    look.RimSelected = Rim_Id;
    look.SpoilerSelected = Spoiler_Id;
    look.DecalSelected = Decal_Id;
    look.FrontHeight = Front_Height;
    look.RearHeight = Rear_Height;
    look.FrontCamber = Front_Camber;
    look.RearCamber = Rear_Camber;
    look.BodyColor = BodyColor;
    look.GlassColor = GlassColor;
    look.InteriorColor = InteriorColor;
    look.FrontLightColor = frontLightColor;
    look.FlusherLightColor = flusherLightColor;
    look.IranianPelak = Plate;
    look.WithoutPelak = nullPelak;
    look.Stickers = stickerDefault;
    look.PoliceLightBought = policeLightBuyed;
    look.PoliceLightSelected = customPoliceLight;
    look.InteriorBought = buyInterior;
    // The fitted items' paints live on their catalogue entries while the garage is open.
    if (!Rims.empty()) look.Rim_Color = Rims[static_cast<size_t>(ClampIndex(Rim_Id, Rims.size()))].rim_Color;
    if (!Spoilers.empty())
        look.Spoiler_Color =
            Spoilers[static_cast<size_t>(ClampIndex(Spoiler_Id, Spoilers.size()))].spoiler_Color;
    if (!Decals.empty())
        look.PoostehColor = Decals[static_cast<size_t>(ClampIndex(Decal_Id, Decals.size()))].decal_Color;
    return look;
}

int SharedData::CheckId(std::string_view key) {
    return PlayerStore::GetInt(key, 0);
}

float SharedData::CheckHeight(std::string_view key) {
    if (PlayerStore::HasKey(key)) return PlayerStore::GetFloat(key);
    CarManager* entry = shownEntry();
    float h = entry ? entry->defaultHeight : CarManager{}.defaultHeight;
    PlayerStore::SetFloat(key, h);
    return h;
}

float SharedData::CheckCamber(std::string_view key) {
    return PlayerStore::GetFloat(key, 0.0f);
}

Color SharedData::CheckColor(std::string_view key) {
    return PlayerStore::GetColor(key, Color::white());
}

std::string SharedData::CheckString(std::string_view key) {
    return PlayerStore::GetString(key, "");
}

void SharedData::showLoadingPanel() {
    if (gm) gm->ShowLoadingPanel();
}

void SharedData::hideLoadingPanel() {
    if (gm) gm->HideLoadingPanel();
}

namespace {

// A colour from the store, or `fallback` written under the key when it is absent.
Color ReadOrSeed(std::string_view key, Color fallback) {
    if (PlayerStore::HasKey(key)) return PlayerStore::GetColor(key);
    PlayerStore::SetColor(key, fallback);
    return fallback;
}

Color BaseColorOf(const MaterialPtr& m) {
    return m ? m->GetColor(dressing::kBaseColor) : Color::white();
}

}  // namespace

Routine SharedData::RefreshData(int carId) {
    const int serial = ++refreshSerial_;
    Resources::UnloadUnusedAssets();  // started, not awaited
    if (Cars.empty()) {
        Log::Error("The garage cannot show a car: the catalogue is empty");
        co_return;
    }

    // --- which model: replace it, keep it, or load the first one ---
    bool load = true, replaced = false;
    if (CurrentCar && lastCar != carGarageId) {
        showLoadingPanel();
        Destroy(*CurrentCar);
        // Forget it at once, so a run started later in this frame loads instead of keeping it.
        CurrentCar.reset();
        lastCar = -1;
        replaced = true;
        co_await NextFrame{};
    } else if (CurrentCar) {
        load = false;
    } else {
        showLoadingPanel();
        co_await NextFrame{};
    }

    if (load) {
        const int index = ClampIndex(carGarageId, Cars.size());
        const std::string path = "GarageCars/" + Cars[static_cast<size_t>(index)].garageCarName;
        ResourceRequest request = Resources::LoadAsync(path);
        while (!request.isDone()) co_await NextFrame{};
        // A newer run started while this one loaded: that run shows its own car.
        if (serial != refreshSerial_) co_return;
        auto prefab = std::dynamic_pointer_cast<Prefab>(request.asset());
        if (!prefab) {
            Log::Error("Garage car model not found: " + path);
            hideLoadingPanel();
            co_return;
        }
        if (CurrentCar) Destroy(*CurrentCar);  // never two cars on the floor
        GameObject& car = Resources::Instantiate(*prefab, carSpawner.get());
        CurrentCar = car;
        if (replaced) co_await NextFrame{};
        if (!CurrentCar) co_return;
        CarGarage* cg = CurrentCar->get<CarGarage>();
        SelectedCar_Id = cg ? cg->Car_Id : index;
        lastCar = index;
    }

    // The model this run dresses; when another run replaces it, this one has nothing left to do.
    const Ref<GameObject> model = CurrentCar;
    const int entryIndex = ClampIndex(lastCar, Cars.size());
    const int car = SelectedCar_Id;
    auto modelGone = [&] { return !model || CurrentCar.get() != model.get(); };
    GameObject* modelRoot = dressing::ModelRoot(*model);

    // The stock wrap, rim and spoiler are always owned.
    PlayerStore::SetInt(Keys::CarPoostehBuyed(car, 0), 1);
    PlayerStore::SetInt(Keys::CarRingBuyed(car, 0), 1);
    PlayerStore::SetInt(Keys::CarSpoilerBuyed(car, 0), 1);
    co_await NextFrame{};
    if (modelGone()) co_return;

    // Ownership of every car, and the fitted parts.
    for (size_t i = 0; i < Cars.size(); ++i)
        Cars[i].bought = PlayerStore::GetInt(Keys::YourCars(static_cast<int>(i)), 0) == 1 ? 1 : 0;
    if (carId == kNoSpoilerCar) PlayerStore::SetInt(Keys::SpoilerCar(car), 0);
    Spoiler_Id = ClampIndex(CheckId(Keys::SpoilerCar(car)), Spoilers.size());
    Rim_Id = ClampIndex(CheckId(Keys::RimCar(car)), Rims.size());
    Decal_Id = ClampIndex(CheckId(Keys::Poosteh(car)), Decals.size());
    for (size_t i = 0; i < Spoilers.size(); ++i) Spoilers[i].selected = static_cast<int>(i) == Spoiler_Id;
    for (size_t i = 0; i < Rims.size(); ++i) Rims[i].selected = static_cast<int>(i) == Rim_Id;
    for (size_t i = 0; i < Decals.size(); ++i) Decals[i].selected = static_cast<int>(i) == Decal_Id;
    co_await NextFrame{};
    if (modelGone()) co_return;

    // Stance: heights seeded from the catalogue, cambers only read.
    Front_Height = CheckHeight(Keys::FrontHeight(car));
    Rear_Height = CheckHeight(Keys::RearHeight(car));
    Front_Camber = CheckCamber(Keys::FCamber(car));
    Rear_Camber = CheckCamber(Keys::RCamber(car));
    co_await NextFrame{};
    if (modelGone()) co_return;

    // The model's rim and spoiler paints.
    {
        auto* cc = model->get<CarController>();
        GameObject* frontLeft = cc ? cc->wheelModels[0].get() : nullptr;
        for (size_t i = 0; i < Rims.size(); ++i) {
            GameObject* rim = frontLeft ? dressing::RimObject(*frontLeft, static_cast<int>(i)) : nullptr;
            Rims[i].RimMaterial = rim ? dressing::FirstMaterial(dressing::RimPaintObject(*rim)) : nullptr;
        }
        GameObject* spoilerPos = modelRoot ? dressing::SpoilerPos(*modelRoot) : nullptr;
        for (size_t i = 0; i < Spoilers.size(); ++i)
            Spoilers[i].SpoilerMaterial =
                spoilerPos ? dressing::FirstMaterialInChildren(spoilerPos->childAt(i)) : nullptr;
    }
    co_await NextFrame{};
    if (modelGone()) co_return;

    // Body colour; a car never painted keeps its own.
    BodyColor =
        ReadOrSeed(Keys::CarColor(car),
                   BaseColorOf(modelRoot ? dressing::FirstMaterial(dressing::Body0(*modelRoot)) : nullptr));
    co_await NextFrame{};
    if (modelGone()) co_return;

    frontLightColor = ReadOrSeed(Keys::FrontLightColor(car), Color::white());
    flusherLightColor = ReadOrSeed(Keys::FlusherLightColor(car), Color::white());
    Decals[static_cast<size_t>(Decal_Id)].decal_Color =
        ReadOrSeed(Keys::CarPoostehColor(car, Decal_Id), Color::black());
    co_await NextFrame{};
    if (modelGone()) co_return;

    GlassColor = ReadOrSeed(
        Keys::CarGlass(car),
        BaseColorOf(modelRoot ? dressing::FirstMaterial(dressing::GlassMesh(*modelRoot)) : nullptr));
    {
        GameObject* dash = modelRoot ? dressing::Dashboard(*modelRoot) : nullptr;
        InteriorColor = ReadOrSeed(Keys::CarInterior(car),
                                   BaseColorOf(dash ? dressing::FirstMaterial(dash->childAt(0)) : nullptr));
    }
    co_await NextFrame{};
    if (modelGone()) co_return;

    // Rim 0 is always shown white, whatever colour was stored for it.
    {
        std::string key = Keys::CarRimColor(car, Rim_Id);
        RimManager& rim = Rims[static_cast<size_t>(Rim_Id)];
        if (PlayerStore::HasKey(key))
            rim.rim_Color = Rim_Id == 0 ? Color::white() : PlayerStore::GetColor(key);
        else
            rim.rim_Color = ReadOrSeed(key, Color::white());
    }
    co_await NextFrame{};
    if (modelGone()) co_return;

    // No spoiler wears the body colour.
    {
        SpoilerManager& sp = Spoilers[static_cast<size_t>(Spoiler_Id)];
        if (Spoiler_Id == 0) {
            sp.spoiler_Color = BodyColor;
            PlayerStore::SetColor(Keys::CarSpoilerColor(car, 0), BodyColor);
        } else {
            sp.spoiler_Color = ReadOrSeed(Keys::CarSpoilerColor(car, Spoiler_Id), Color::white());
        }
    }
    stickerDefault = PlayerStore::GetString(Keys::Stickers(car), kDefaultStickers);
    if (stickerDefault.empty()) stickerDefault = kDefaultStickers;
    if (PlayerStore::HasKey(Keys::IranPelak(car))) {
        Plate = PlayerStore::GetString(Keys::IranPelak(car));
        // Only the plate panel's form reaches the model; anything else shows no plate.
        if (!Plate.empty() && !CarPlate::IsPlateText(Plate)) {
            Log::Error("Car " + std::to_string(car) +
                       " has a stored plate that is not a plate text; showing none");
            Plate.clear();
        }
    } else {
        Plate.clear();
        PlayerStore::SetString(Keys::IranPelak(car), "");
    }
    co_await NextFrame{};
    if (modelGone()) co_return;

    if (PlayerStore::HasKey(Keys::NullPelak(car))) {
        nullPelak = PlayerStore::GetBool(Keys::NullPelak(car));
    } else {
        nullPelak = true;
        PlayerStore::SetBool(Keys::NullPelak(car), true);
    }
    for (size_t i = 0; i < Spoilers.size(); ++i)
        Spoilers[i].bought = PlayerStore::GetBool(Keys::CarSpoilerBuyed(car, static_cast<int>(i)));
    co_await NextFrame{};
    if (modelGone()) co_return;

    for (size_t i = 0; i < Rims.size(); ++i)
        Rims[i].bought = PlayerStore::GetBool(Keys::CarRingBuyed(car, static_cast<int>(i)));
    for (size_t i = 0; i < Decals.size(); ++i)
        Decals[i].bought = PlayerStore::GetBool(Keys::CarPoostehBuyed(car, static_cast<int>(i)));
    co_await NextFrame{};
    if (modelGone()) co_return;

    // Police lights and interior pack; the stance a cancel goes back to; dress the model.
    policeLightBuyed = PlayerStore::GetBool(Keys::PoliceLightBuyed(car));
    defaultPoliceLight = PlayerStore::GetInt(Keys::PoliceLights(car), 0);
    buyInterior = PlayerStore::GetBool(Keys::InteriorBuy(car));
    if (GameObject* bars = modelRoot ? dressing::PoliceLights(*modelRoot) : nullptr) {
        std::vector<GameObject*> list;
        for (size_t i = 0; i < bars->childCount(); ++i) {
            list.push_back(&bars->child(i));
            bars->child(i).SetActive(false);
        }
        defaultPoliceLight = ClampIndex(defaultPoliceLight, list.size());
        if (!list.empty()) list[static_cast<size_t>(defaultPoliceLight)]->SetActive(true);
        customPoliceLight = defaultPoliceLight;
        GarageHooks::SetPoliceLights(object(), list);
    }
    DefFrontHeight = Front_Height;
    DefRearHeight = Rear_Height;
    DefFrontCamber = Front_Camber;
    DefRearCamber = Rear_Camber;
    if (CarGarage* cg = model->get<CarGarage>()) cg->StartThis(Look(), garageCubemap);
    co_await NextFrame{};
    if (modelGone()) co_return;

    // The hub: for sale or owned, the stance, the customisation's car, the buy button.
    if (gm) {
        if (Cars[static_cast<size_t>(entryIndex)].bought == 1)
            gm->CarisUnlock();
        else
            gm->CarisLock();
    }
    CarGarage* cg = model->get<CarGarage>();
    if (cg) cg->CheckWheels(Look());
    GarageHooks::SetCurrentCar(object(), cg);
    if (gm && gm->BuyCarButton) gm->BuyCarButton->interactable = true;
    co_await NextFrame{};
    if (modelGone()) co_return;

    GarageHooks::SyncCarInfos(object());
    hideLoadingPanel();
    GarageHooks::StartBodyKitScreen(object());
}

}  // namespace kavrel
