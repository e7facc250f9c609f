#pragma once
// The customisation screen of the garage: the hot spots on the shown car, one panel per item
// kind, and the common try / select / buy / cancel flow. Trials change the car model and the
// garage state only; a kept choice is written to the store at once, and CancelBuy reloads the
// car from the store, which is how whatever was only tried disappears.
//
// Sits on the garage controller object beside SharedData, the hub and the camera manager.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class SharedData;
class GarageManager;
class CameraManager;
class CarGarage;
class CenterGarage;
class StickerCustomize;
class CustomizeCustomCars;
class InteriorCustomize;

class CustomizeManager : public Component {
  public:
    static Ref<CustomizeManager> instance;

    // --- siblings and scene objects (found at start when not bound) ---
    Ref<SharedData> shared;
    Ref<GarageManager> gm;
    Ref<CameraManager> cameraManager;
    Ref<CarGarage> myCar;
    Ref<GameObject> CubeDetail;  // animator bool "Open"
    Ref<CenterGarage> Center;
    Vector3 defaultCenterPosition;

    int PenomaticCost = 5;  // diamonds
    int PlateCost = 1;      // diamonds
    int PoliceLightCost = 10;

    std::vector<Ref<GameObject>> PanelHideCustomize, PanelShowCustomize;

    // --- panels ---
    Ref<GameObject> ColorPanel, GlassColorPanel, frontLightPanel, PenomaticPanel, policeLightsPanel;
    Ref<GameObject> RimPanel, SpoilerPanel, DecalPanel, StickerPanel;
    Ref<kavrel::StickerCustomize> stickerCustomize;
    Ref<CustomizeCustomCars> customCars;
    Ref<GameObject> interiorPanel, interiorEmojiPanel, interiorSteeringWheel, interiorColorPanel;
    Ref<ColorPicker> InteriorPicker;
    Ref<kavrel::InteriorCustomize> interiorCustomize;
    Ref<ColorPicker> ColorPicker_, GlassPicker, RimPicker, SpoilerPicker, DecalPicker;
    Ref<ColorPicker> frontLightPicker, flusherLightPicker;
    Ref<Button> headLightTurnBtn, flusherTurnBtn;  // child "Label" shows the state
    Ref<Slider> Front_Height_Slider, Rear_Height_Slider, Front_Camber_Slider, Rear_Camber_Slider;

    // Buy buttons: child 0 the price group (child "Price", for rims child 0 a currency icon),
    // child 1 the action label.
    Ref<Button> RimBuyButton, SpoilerBuyButton, DecalBuyButton, PenomaticBuyButton, buyPoliceBtn;
    Ref<GameObject> RimBuyWindow, SpoilerBuyWindow, DecalBuyWindow, PenomaticBuyWindow, buyPolicePanel;
    // The item buttons of each panel, by item id.
    std::vector<Ref<Button>> rimButtons, spoilerButtons, decalButtons;

    int rimTemp = 0, spoilerTemp = 0, decalTemp = 0;
    bool isInterior = false;
    std::vector<Ref<GameObject>> allPoliceLights;

    // --- plate ---
    std::array<int, 7> plateNumbers{1, 2, 3, 4, 5, 4, 2};  // text positions 0, 1, 3, 4, 5, 6, 7
    std::array<Ref<Text>, 7> plateUiNumbers;
    std::string plateAlphba = "د";
    std::string plateEnglish = "D";
    int alphbaSelected = 3;
    std::vector<std::string> AlphaAlgoritm;  // the plate letters in the letter sprites' order
    Ref<Text> plateUiAlphba;
    Ref<GameObject> PlatePanel, PlateBuyWindow;
    Ref<Button> BuyPelakButton;

    // The front-light switches are preview only.
    bool lowBeamOn = false;
    int fogLightIndex = 0;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // --- screen ---
    void SyncMyCar();
    void EnterCustomize();
    void EnterMainMenu();
    void HotSpot(std::string_view name);

    // --- colours and lights ---
    void ColorCustomize();
    void GlassColorCustomize();
    void FrontLightCustomize();
    void ColorSelectCustomize();
    void GlassColorSelectCustomize();
    void FrontLightColorSelectCustomize();
    void FlusherLightColorSelectCustomize();
    void SetLightEnable(bool fogLight);
    void BuyColor(std::string_view itemType);

    // --- interior (the interior controller runs its arrows) ---
    void InteriorCustomize();
    void InteriorColorCustomize();
    void InteriorColorSelectCustomize();

    // --- stance ---
    void PenomaticCustomize();
    void frontSuspention(float v);
    void rearSuspention(float v);
    void frontCamber(float v);
    void rearCamber(float v);
    void BuyPenomatic();
    void BuyPenomaticIntialize(int id);

    // --- stickers (the sticker controller runs the panel) ---
    void StickerCustomize();

    // --- police lights ---
    void PoliceLightsCustom();
    void NextPoliceLight();
    void BackPoliceLight();
    void BuyPoliceLight();
    void BuyPoliceLightInitialize(int id);

    // --- rims, spoilers, wraps ---
    void RimsCustomize();
    void RimsSelect(int rim_Id);
    void RimColorSelect();
    void buyIntializeRims(int id);
    void SpoilerCustomize();
    void SpoilerSelect(int spoiler_Id);
    void SpoilerColorSelect();
    void buyIntializeSpoiler(int id);
    void DecalCustomize();
    void DecalSelect(int decal_Id);
    void DecalColorSelectCustomize();
    void buyIntializeDecal(int id);
    void BuyItem(std::string_view itemType);
    void ChangeWheels(int rimId);

    // --- plate ---
    void PlateCustomize();
    void PelakUpButton(int id);
    void PelakDownButton(int id);
    void PelakAlphaUpButton();
    void PelakAlphaDownButton();
    void BuyPlate();
    void IntializeBuyPlate(int id);
    void BuyWithoutPelak();
    void SetOnPelakGarage();
    // The plate as composed in the panel: digits 0, 1, the letter's code, digits 2-6.
    std::string ComposedPlate() const;
    // An 8-character plate text with a digit everywhere but position 2, which holds a letter
    // code of the plate table: the only form a plate is stored or drawn in.
    static bool ValidPlate(std::string_view text);

    // Abandon the trial and go back to the overview; the tail of every keep and buy.
    void CancelBuy();

    // The orbit centre and camera angles a panel's shot uses, framed from the shown car's
    // bounds and hot spots (exposed for the tests).
    struct Shot {
        Vector3 center;
        float x = 0, y = 0, distance = 4;
    };
    Shot ShotFor(std::string_view panel) const;
    // The overview's camera, the same every time it is come back to; with the markers and the
    // hint too.
    void ShowOverviewShot();
    void ShowOverview();
    // A shot of a point of the car from straight out of the car's middle through it.
    Shot ShotAt(Vector3 point, float pitch, float distance) const;

  private:
    void findSiblings();
    bool carReady() const;
    int carId() const;
    void openPanel(const Ref<GameObject>& panel, const Shot& shot);
    void hideAllPanels();
    void setBuyButton(const Ref<Button>& button, bool owned, int price, int buyWith);
    void setItemButtons(std::vector<Ref<Button>>& buttons, int tried);
    void refuse(bool diamonds);
    void showTriedRim();
    void showTriedSpoiler();
    void showTriedDecal();
    void keepRim(int id);
    void keepSpoiler(int id);
    void keepDecal(int id);
    void applyStance();
    void showPoliceLight();
    void setLightLabels();
    void writePlateLabels();
    void fillPlateLetters();
    void showPlateLetter();
    std::string firstPlateText() const;
};

}  // namespace kavrel
