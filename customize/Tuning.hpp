#pragma once
// The showroom's simple rim tuner: rim buttons fit a rim on the shown car and colour buttons
// pick its paint from a fixed table. It keeps its own keys ("Car", "Car"<i>"Rim", the colour
// entries), apart from the tuning screen's. Information holds the paint of every rim of the
// row and the entry each rim wears.
#include <memory>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class CarSelection;
class Material;
using MaterialPtr = std::shared_ptr<Material>;

class Information : public Component {
  public:
    Ref<CarSelection> selection;
    // By rim number less one (rim 0 is never painted): that rim's paint on every car of the row.
    std::vector<std::vector<MaterialPtr>> RimMaterial;
    std::vector<Color> RimColorSorted;  // the colour table
    std::vector<int> RimSortedColor;    // by rim number less one: its entry in the table

    void Start() override;

    // Paints rim `rimId` (rim number less one) with its chosen entry.
    void Paint(int rimId);
    // Every rim's chosen entry, written back as "RimColors"<m>.
    void StoreColors() const;

  private:
    void collectMaterials();
};

class Tuning : public Component {
  public:
    static constexpr float kRimChange = 0.1f;  // seconds the wheels stay open

    Ref<CarSelection> selection;
    Ref<Information> information;
    Ref<GameObject> CurrentCar;
    int selectedCar = 0;
    std::vector<Ref<Button>> RimsKeys;       // rim n
    std::vector<Ref<Button>> RimColorsKeys;  // colour table entry k
    Ref<GameObject> RimPanel, Hidens, PanelCustom;
    Ref<GameObject> BackButton;  // the tuning screen's way out, away while the panel is open
    int rimId = -1;              // the fitted rim's number less one
    const char* cameraTarget = "MainPoint";

    void Update() override;

    void RimBut();
    void RimKeys(int n);
    void RimColorKey(int k);

  private:
    void followShowroom();
    Routine changeRim(int n);
};

}  // namespace kavrel
