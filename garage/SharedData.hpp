#pragma once
// The garage state: the four catalogues, the car on the floor, its fitted parts, stance and
// colours. Every garage screen reads and changes the shown car through it; a cancel re-runs
// RefreshData, which re-reads the record from the store and throws unbought trials away.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

class Cubemap;
class GarageManager;
class CarGarage;
class CarRig;

// The garage's seeding of a shown car's absent keys, as the store's table has it: the stock
// rim, spoiler and wrap owned, the catalogue's ride height, the model's own paints (from its
// rig; white without one), white lights, the fitted wrap black, the fitted rim white, no
// spoiler in the body colour (always) and another white, an empty plate and no plate shown.
void SeedCarDefaults(int carId, const CarManager& entry, const CarRig* rig);

class SharedData : public Component {
  public:
    // The garage scene's one instance; empty outside the garage.
    static Ref<SharedData> instance;

    std::shared_ptr<Cubemap> garageCubemap;
    int carGarageId = 0;            // catalogue index of the shown car
    std::vector<int> carSpawnSort;  // browsing order (catalogue indices)
    int carSpawneSortId = -1;       // position of carGarageId in carSpawnSort, -1 when absent
    std::vector<DecalManager> Decals;
    std::vector<SpoilerManager> Spoilers;
    std::vector<RimManager> Rims;
    std::vector<CarManager> Cars;
    int SelectedCar_Id = 0;  // car id of the shown model
    int Spoiler_Id = 0, Rim_Id = 0, Decal_Id = 0;
    float DefFrontHeight = 0, DefRearHeight = 0, DefFrontCamber = 0, DefRearCamber = 0;
    float Front_Height = -0.3f, Rear_Height = -0.3f, Front_Camber = 0, Rear_Camber = 0;
    std::string stickerDefault;
    Color BodyColor = Color::white(), GlassColor = Color::white(), InteriorColor = Color::white();
    Color frontLightColor = Color::white(), flusherLightColor = Color::white();
    std::string Plate;
    bool nullPelak = false;
    Ref<GameObject> CurrentCar;
    Ref<GameObject> carSpawner;
    int lastCar = -1;  // catalogue index CurrentCar was loaded for
    bool policeLightBuyed = false;
    int customPoliceLight = 0, defaultPoliceLight = 0;
    bool buyInterior = false;

    // The hub on the same object (found in Awake when the scene did not set it).
    Ref<GarageManager> gm;

    // Publishes the instance; fills the catalogues from the data files when the scene left
    // them empty.
    void Awake() override;
    // Garage start: the first play when no car was ever chosen, else show "SavedCar".
    void Start() override;
    void OnDestroy() override;

    // Copies the loaded catalogue (records, browsing order, logos) into this scene's lists.
    void LoadCatalogues();

    // Show the car at carGarageId: start RefreshData and find its browsing position.
    void SyncGarageIdWithSelected();
    // Staged loading and dressing of the shown car, one step a frame. Screens start it with
    // StartRefreshData so it runs on this component and stops with the garage.
    Routine RefreshData(int carId);
    RoutineHandle StartRefreshData(int carId);

    // Store readers used while dressing, each taking a full key.
    int CheckId(std::string_view key);              // 0 when absent
    float CheckHeight(std::string_view key);        // absent: writes and returns defaultHeight
    float CheckCamber(std::string_view key);        // 0 when absent, nothing written
    Color CheckColor(std::string_view key);         // white when absent
    std::string CheckString(std::string_view key);  // "" when absent

    // The shown car's record as the garage holds it now, trials included: what the model's
    // dresser is given.
    CarLook Look() const;

    // The catalogue entry at carGarageId, or null when the catalogue is empty.
    CarManager* shownEntry();
    // Position of a catalogue index in carSpawnSort, -1 when it is not there.
    int SortPosition(int catalogueIndex) const;
    // The model's dresser, or null while no car is shown.
    CarGarage* currentCarGarage() const;

    // The last RefreshData started by StartRefreshData.
    RoutineHandle refreshRoutine;
    bool refreshing() const { return IsRunning(refreshRoutine); }

  private:
    CarLook storedLook_;  // the shown car's record as RefreshData last read it
    void showLoadingPanel();
    void hideLoadingPanel();
    int refreshSerial_ = 0;  // bumped by every RefreshData run
};

}  // namespace kavrel
