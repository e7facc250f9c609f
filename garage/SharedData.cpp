#include "garage/SharedData.hpp"

#include <algorithm>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "garage/GarageEvents.hpp"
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
    // A catalogue that is already filled is kept.
    if (Cars.empty()) LoadCatalogues();
}

void SharedData::OnDestroy() {
    // Clears the pointer only while it still names this object, so a successor that has registered
    // itself is not lost.
    if (instance.get() == this) instance.reset();
}

void SharedData::LoadCatalogues() {
    const CatalogueData& cat = Catalogue::Get();
    if (!cat.ok) {
        Log::Error("The garage has no catalogue to show");
        return;
    }
    // These are copies because ownership, selection and paint are written onto the entries while
    // the garage is open.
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
    // An earlier run is not stopped here. It gives up by itself when it finds a newer serial after
    // loading or another model while dressing; two runs over the same model both carry on.
    refreshRoutine = StartRoutine(RefreshData(carId));
    return refreshRoutine;
}

// Finds the display position of a catalogue index, or -1 when the order does not list it.
int SharedData::SortPosition(int catalogueIndex) const {
    auto it = std::find(carSpawnSort.begin(), carSpawnSort.end(), catalogueIndex);
    return it == carSpawnSort.end() ? -1 : static_cast<int>(it - carSpawnSort.begin());
}

// Returns null only for an empty catalogue, since an index out of range is clamped. The pointer
// refers into Cars and lasts only until that list is refilled.
CarManager* SharedData::shownEntry() {
    if (Cars.empty()) return nullptr;
    return &Cars[static_cast<size_t>(ClampIndex(carGarageId, Cars.size()))];
}

CarGarage* SharedData::currentCarGarage() const {
    return CurrentCar ? CurrentCar->get<CarGarage>() : nullptr;
}

CarLook SharedData::Look() const {
    // What the garage does not hold itself (emojis, cover, body kit, extras) is as stored.
    CarLook look = storedLook_;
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

// Reading can also write: a missing height is taken from the shown car's entry and stored, so
// later reads find it under the key.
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

void SeedCarDefaults(int car, const CarManager& entry, const CarRig* rig) {
    auto seedColor = [](const std::string& key, Color value) {
        if (!PlayerStore::HasKey(key)) PlayerStore::SetColor(key, value);
    };
    // The stock wrap, rim and spoiler are always owned.
    PlayerStore::SetInt(Keys::CarPoostehBuyed(car, 0), 1);
    PlayerStore::SetInt(Keys::CarRingBuyed(car, 0), 1);
    PlayerStore::SetInt(Keys::CarSpoilerBuyed(car, 0), 1);
    for (const std::string& key : {Keys::FrontHeight(car), Keys::RearHeight(car)})
        if (!PlayerStore::HasKey(key)) PlayerStore::SetFloat(key, entry.defaultHeight);
    // A car never painted keeps the model's own paints.
    seedColor(Keys::CarColor(car), rig ? rig->ownBody : Color::white());
    seedColor(Keys::CarGlass(car), rig ? rig->ownGlass : Color::white());
    seedColor(Keys::CarInterior(car), rig ? rig->ownInterior : Color::white());
    seedColor(Keys::FrontLightColor(car), Color::white());
    seedColor(Keys::FlusherLightColor(car), Color::white());
    // The fitted items' paints; no spoiler wears the body colour, always.
    auto fitted = [](const std::string& key, size_t parts) {
        int id = PlayerStore::GetInt(key, 0);
        return parts ? ClampIndex(id, parts) : id;
    };
    const int wrap = PlayerStore::GetInt(Keys::Poosteh(car), 0);
    const int rim = fitted(Keys::RimCar(car), rig ? rig->wheels[0].rims.size() : 0);
    const int spoiler = fitted(Keys::SpoilerCar(car), rig ? rig->spoilers.size() : 0);
    seedColor(Keys::CarPoostehColor(car, wrap), Color::black());
    seedColor(Keys::CarRimColor(car, rim), Color::white());
    if (spoiler == 0)
        PlayerStore::SetColor(Keys::CarSpoilerColor(car, 0), PlayerStore::GetColor(Keys::CarColor(car)));
    else
        seedColor(Keys::CarSpoilerColor(car, spoiler), Color::white());
    if (!PlayerStore::HasKey(Keys::IranPelak(car))) PlayerStore::SetString(Keys::IranPelak(car), "");
    if (!PlayerStore::HasKey(Keys::NullPelak(car))) PlayerStore::SetBool(Keys::NullPelak(car), true);
}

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
    if (!model) co_return;
    const int entryIndex = ClampIndex(lastCar, Cars.size());
    const int car = SelectedCar_Id;
    CarRig* rig = model->get<CarRig>();

    // The record, seeded where the store has none, read once, and the model dressed with it.
    if (carId == kNoSpoilerCar) PlayerStore::SetInt(Keys::SpoilerCar(car), 0);
    SeedCarDefaults(car, Cars[static_cast<size_t>(entryIndex)], rig);
    storedLook_ = LoadCarLook(car);
    const CarLook& look = storedLook_;

    for (size_t i = 0; i < Cars.size(); ++i)
        Cars[i].bought = PlayerStore::GetInt(Keys::YourCars(static_cast<int>(i)), 0) == 1 ? 1 : 0;
    Spoiler_Id = ClampIndex(look.SpoilerSelected, Spoilers.size());
    Rim_Id = ClampIndex(look.RimSelected, Rims.size());
    Decal_Id = ClampIndex(look.DecalSelected, Decals.size());
    for (size_t i = 0; i < Spoilers.size(); ++i) {
        Spoilers[i].selected = static_cast<int>(i) == Spoiler_Id;
        Spoilers[i].bought = PlayerStore::GetBool(Keys::CarSpoilerBuyed(car, static_cast<int>(i)));
        Spoilers[i].SpoilerMaterial = rig && i < rig->spoilerPaints.size() ? rig->spoilerPaints[i] : nullptr;
    }
    for (size_t i = 0; i < Rims.size(); ++i) {
        Rims[i].selected = static_cast<int>(i) == Rim_Id;
        Rims[i].bought = PlayerStore::GetBool(Keys::CarRingBuyed(car, static_cast<int>(i)));
        Rims[i].RimMaterial =
            rig && i < rig->wheels[0].rimPaints.size() ? rig->wheels[0].rimPaints[i] : nullptr;
    }
    for (size_t i = 0; i < Decals.size(); ++i) {
        Decals[i].selected = static_cast<int>(i) == Decal_Id;
        Decals[i].bought = PlayerStore::GetBool(Keys::CarPoostehBuyed(car, static_cast<int>(i)));
    }

    Front_Height = look.FrontHeight;
    Rear_Height = look.RearHeight;
    Front_Camber = look.FrontCamber;
    Rear_Camber = look.RearCamber;
    BodyColor = look.BodyColor;
    GlassColor = look.GlassColor;
    InteriorColor = look.InteriorColor;
    frontLightColor = look.FrontLightColor;
    flusherLightColor = look.FlusherLightColor;
    if (!Decals.empty()) Decals[static_cast<size_t>(Decal_Id)].decal_Color = look.PoostehColor;
    // Rim 0 is always shown white, whatever colour was stored for it; no spoiler wears the body's.
    if (!Rims.empty())
        Rims[static_cast<size_t>(Rim_Id)].rim_Color = Rim_Id == 0 ? Color::white() : look.Rim_Color;
    if (!Spoilers.empty())
        Spoilers[static_cast<size_t>(Spoiler_Id)].spoiler_Color =
            Spoiler_Id == 0 ? BodyColor : look.Spoiler_Color;
    stickerDefault = look.Stickers;
    Plate = look.IranianPelak;
    // Only the plate panel's form reaches the panel and the model; anything else shows no plate.
    if (!Plate.empty() && !CarPlate::IsPlateText(Plate)) {
        Log::Error("Car " + std::to_string(car) +
                   " has a stored plate that is not a plate text; showing none");
        Plate.clear();
    }
    nullPelak = look.WithoutPelak;

    // Police lights and interior pack; the stance a cancel goes back to.
    policeLightBuyed = look.PoliceLightBought;
    defaultPoliceLight = look.PoliceLightSelected;
    buyInterior = look.InteriorBought;
    std::vector<GameObject*> bars;  // told to the screens once the car is dressed
    if (rig) {
        for (const Ref<GameObject>& bar : rig->policeBars)
            if (bar) bars.push_back(bar.get());
        if (!bars.empty()) {
            defaultPoliceLight = ClampIndex(defaultPoliceLight, bars.size());
            customPoliceLight = defaultPoliceLight;
        }
    }
    DefFrontHeight = Front_Height;
    DefRearHeight = Rear_Height;
    DefFrontCamber = Front_Camber;
    DefRearCamber = Rear_Camber;

    CarGarage* cg = model->get<CarGarage>();
    if (cg) cg->StartThis(Look(), garageCubemap);

    // The hub: for sale or owned, the customisation's car, the buy button, the upgrades.
    if (gm) {
        if (Cars[static_cast<size_t>(entryIndex)].bought == 1)
            gm->CarisUnlock();
        else
            gm->CarisLock();
    }
    if (gm && gm->BuyCarButton) gm->BuyCarButton->interactable = true;
    hideLoadingPanel();
    GarageEvents::carShown.Invoke(CarShown{CarShown::Moment::Dressed, object(), cg, &bars});
}

}  // namespace kavrel
