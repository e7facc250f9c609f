#pragma once
// The showroom's tuning screen: palette colours for body, interior and glass (with tint),
// rims, spoilers and wraps owned once for every car, ride height and camber for coins, a
// free-text plate, the game mode, and the way into the city. Every panel returns through
// BackMenu, which puts back the stored look of the shown car.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class CameraRotates;
class CarSelection;
class GarageCamera;
class Material;
class Texture;
using MaterialPtr = std::shared_ptr<Material>;

class CarTuning : public Component {
  public:
    static constexpr int kHeightCost = 500, kCamberCost = 500, kPelakCost = 200;  // coins
    static constexpr const char* kNoPlate = "Zendra Game";

    Ref<CarSelection> selection;
    std::vector<MaterialPtr> Car, InteriorMats, GlassMats;  // by showroom index
    std::vector<MaterialPtr> BaleMats;                      // the shown car's spoilers
    std::vector<Color> AllColors;                           // the palette
    std::vector<Color> ringColors, baleColors;              // the colour buttons' colours
    std::vector<int> ringFee, baleFee, poostehFee;
    std::vector<bool> ringBuyed, baleBuyed, poostehBuyed;
    int CarSelected = 0;
    int selectedRing = 0, selectedSpoiler = 0, selectedPoosteh = 0;
    float fHeightSelected = 0.25f, rHeightSelected = 0.25f, fCamberSelected = 0, rCamberSelected = 0;
    float f_height = 0.25f, r_height = 0.25f, f_camber = 0, r_camber = 0;
    int GlassLevel = 0;
    // What BackMenu puts back.
    int ResetRingId = 0, ResetSpoilerId = 0, resetPoosteh = 0;
    Color resetRingColor = Color::white(), resetSpoilerColor = Color::white(),
          resetBodyColor = Color::white(), resetPoostehColor = Color::white(), resetInterior = Color::white(),
          resetGlass = Color::white();
    float resetHeightF = 0.25f, resetHeightR = 0.25f, resetCamberF = 0, resetCamberR = 0;
    std::string resetPelak = kNoPlate;

    Ref<GameObject> ColorSelectPanel, InteriorSelectPanel, GlassSelectPanel, RingSelectPanel, BaleSelectPanel,
        PoostehSelectPanel, HeightSelectPanel, CamberSelectPanel, PelakSelectPanel;
    Ref<GameObject> BuyPanel, BuyPanelSpoiler, BuyPanelPoosteh, HeightBuyPanel, CamberBuyPanel, PelakBuyPanel,
        NoCoinWindow;
    Ref<Button> buyKey, SpoilerbuyKey, PoostehbuyKey;  // children "Lock" (price) and "Text"
    Ref<Slider> fSlider, rSlider, fCamberSlider, rCamberSlider;
    Ref<InputField> PelakText;
    std::vector<Ref<Text>> pelakF, pelakR;  // by showroom index
    Ref<Button> GlassNotint, Glass50, Glass20, Glass5;
    Ref<Button> DriftButon, NormalButon;
    Ref<GameObject> selectGameType, PanelCustomize, BackMenuButton, backToMenuBut, ShotButton;
    Ref<GameObject> Hidens, MainPanel;  // the showroom's own widgets, away while tuning
    std::vector<Ref<Button>> ringBut, baleBut, poostehBut;
    std::vector<Ref<Button>> Colors, BaleColors;
    int cameraMode = 3;
    std::string cameraPoint = "MainPoint";
    // The showroom camera: its orbit about `Center`, and the follower that flies it to a
    // close-up point; the points are the shown car's, else the showroom's own.
    Ref<CameraRotates> orbit;
    Ref<GarageCamera> follower;
    Ref<GameObject> Center, cameraPoints;

    void Start() override;
    void Update() override;

    // The showroom changed the shown car: take its stored look as what BackMenu puts back.
    void TakeCar(int index);

    void CustomizeBut();
    void BackToMain();
    void BackMenu();
    void CaptureButton();
    void Capturing() {}
    void ColorButton();
    void ColorSelect(int k);
    void BuyColor();
    void InteriorButton();
    void InteriorSelection(int k);
    void BuyInterior();
    void GlassButton();
    void GlassSelection(int k);
    void TintSelect(int level);
    void BuyGlass();
    void RingButton();
    void RingSelection(int n);
    void BuyRing();
    void BuyRingPanel(int yes);
    void SpoilerButton();
    void SpoilerSelection(int n);
    void BuySpoiler();
    void BuySpoilerPanel(int yes);
    void ColorSelection(int k);
    void PoostehButton();
    void PoostehSelection(int n);
    void PoostehColorSelect(int k);
    void BuyPoosteh();
    void PoostehBuyPanelIntialize(int yes);
    void HeightPanel();
    void HeightF(float v);
    void HeightR(float v);
    void BuyHeight();
    void BuyHeightIntialize(int yes);
    void CamberPanel();
    void CamberF(float v);
    void CamberR(float v);
    void BuyCamber();
    void BuyCamberIntialize(int yes);
    void PelakButton();
    void BuyPelak();
    void BuyPelakIntialize(int yes);
    void GameTypeActive(bool active);
    void SelectDriftType(bool drift);
    void StartSinglePlayer();
    void StartMultiplayer();

    // Glass alpha of a tint level (0 clear ... 3 darkest).
    static float TintAlpha(int level);

  private:
    GameObject* shownCar() const;
    // The shown car's own pose for a close-up, from its rig's parts; null when it has none.
    static GameObject* closeUp(GameObject& car, std::string_view point);
    MaterialPtr body() const;
    MaterialPtr rimMaterial() const;
    void switchCamera(int mode, const char* point);
    void openPanel(const Ref<GameObject>& panel, int mode, const char* point);
    void showRim(int n);
    void showSpoiler(int n);
    void setKey(const Ref<Button>& key, bool owned, int price);
    void readOwnership();
    void writeRingOwnership();
    void storeRing();
    void storeSpoiler();
    void storeCamber(float front, float rear);  // into the car's record
    void storeHeight();
    void setPlateLabels(const std::string& text);
    void start(const std::string& scene);
    void applyMode(bool drift);
    void showShowroom(bool on);
    bool tuning_ = false;  // the tuning row is up, not the showroom or photo mode
};

}  // namespace kavrel
