// The garage's customisation panels and upgrade window, top to bottom: the controllers on the
// garage controller object, one panel per item kind under the hub's canvas, their buy buttons
// and confirmations, then the references and the handlers.
#include "content/CustomizeScene.hpp"

#include <array>
#include <string>

#include "catalogue/Catalogue.hpp"
#include "content/PlateArt.hpp"
#include "content/Widgets.hpp"
#include "customize/CustomizeArrowPosCurrection.hpp"
#include "customize/CustomizeCustomCars.hpp"
#include "customize/CustomizeManager.hpp"
#include "customize/InteriorCustomize.hpp"
#include "customize/StickerCustomize.hpp"
#include "customize/UpgradeManager.hpp"
#include "garage/GarageManager.hpp"
#include "platform/core/Resources.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// Shared by the item panels, the interior's sub-panels, the body kit panel and the upgrade window,
// so a change here recolours them all.
constexpr Color kSideColor{0.08f, 0.09f, 0.12f, 0.9f};

// A buy button: child 0 the price group (currency icon, then "Price"), child 1 the label.
Button& BuyButton(GameObject& parent, std::string name, Vector2 min, Vector2 max) {
    GameObject& o = UiObject(parent, std::move(name), min, max);
    auto& img = o.add<Image>();
    img.color = kAccent;
    auto& b = o.add<Button>();
    b.targetGraphic = img;
    // The price on a dark plate, so the coin does not sink into the button's own colour.
    GameObject& group = Panel(o, "PriceGroup", {0.03f, 0.55f}, {0.97f, 0.95f}, kPanel);
    group.get<Image>()->raycastTarget = false;
    auto& currency = UiObject(group, "Currency", {0.75f, 0.1f}, {0.95f, 0.9f}).add<Image>();
    currency.sprite = CoinSprite();  // the buy screens swap in the diamond where it is the price
    currency.preserveAspect = true;
    currency.raycastTarget = false;
    Number(group, "Price", {0.05f, 0}, {0.72f, 1}, 24).bestFit = true;
    Label(o, "Label", {0, 0}, {1, 0.55f}, "خرید", 28).bestFit = true;
    return b;
}

// A confirmation window with a question and its yes and no buttons.
struct Confirm {
    // The pointers refer to objects that belong to the canvas; this struct owns nothing. It only
    // carries the window and its buttons to the place where they are wired.
    GameObject* window;
    Button* yes;
    Button* no;
};
Confirm ConfirmWindow(GameObject& canvas, std::string name, std::string question) {
    GameObject& w = Window(canvas, std::move(name));
    GameObject& box = WindowBox(w);
    Label(box, "Message", {0.05f, 0.45f}, {0.95f, 0.92f}, std::move(question));
    Button& yes = MakeButton(box, "Yes", {0.55f, 0.08f}, {0.92f, 0.32f}, "بله");
    Button& no = MakeButton(box, "No", {0.08f, 0.08f}, {0.45f, 0.32f}, "خیر");
    no.cancel = true;
    return {&w, &yes, &no};
}

// A side panel of the customisation screen, hidden until its hot spot is pressed, with its
// cancel button at the bottom.
GameObject& ItemPanel(GameObject& canvas, std::string name, Button*& cancel) {
    GameObject& p = Panel(canvas, std::move(name), {0.72f, 0.16f}, {0.99f, 0.88f}, kSideColor);
    p.SetActive(false);
    cancel = &MakeButton(p, "Cancel", {0.05f, 0.02f}, {0.45f, 0.1f}, "انصراف", 24);
    cancel->cancel = true;
    return p;
}

// The picker comes back without a listener. Its change handler is added at the end of
// BuildCustomizeScreens, when the manager that reads it has its references.
ColorPicker& Picker(GameObject& parent, std::string name, Vector2 min, Vector2 max) {
    GameObject& o = UiObject(parent, std::move(name), min, max);
    o.add<Image>();
    return o.add<ColorPicker>();
}

// `y` is the lower edge; the slider is 0.08 of the panel tall. Rows placed closer than that would
// overlap; the stance panel keeps them 0.15 apart.
Slider& StanceSlider(GameObject& parent, std::string name, float y, float min, float max) {
    GameObject& o = UiObject(parent, std::move(name), {0.05f, y}, {0.95f, y + 0.08f});
    auto& s = o.add<Slider>();
    s.setMinValue(min);
    s.setMaxValue(max);
    return s;
}

// The item buttons of a list panel, in a grid: "<prefix><n>".
std::vector<Ref<Button>> ItemButtons(GameObject& panel, const std::string& prefix, size_t count) {
    // The grid takes the panel from 0.3 upwards. Below it ItemShopPanel places the colour picker,
    // which ends at 0.28, and the cancel and buy buttons.
    GameObject& grid = UiObject(panel, prefix + "List", {0.03f, 0.3f}, {0.97f, 0.98f});
    std::vector<Ref<Button>> out;
    const int columns = 5;
    // Adding columns - 1 before dividing rounds up: 12 items give 16 / 5 = 3 rows, while 10 items
    // give 14 / 5 = 2. With no items there are no rows, the loop does not run and an empty list is
    // returned.
    const int rows = static_cast<int>((count + columns - 1) / columns);
    for (size_t i = 0; i < count; ++i) {
        float cx = static_cast<float>(i % columns) / columns, cy = static_cast<float>(i / columns);
        float h = rows > 0 ? 1.0f / static_cast<float>(rows) : 1.0f;
        // Cells run from right to left and from top to bottom. With 12 items, item 7 is in column
        // 2, row 1: cx is 0.4 and h a third, so it spans 0.41 to 0.59 across and about 0.338 to
        // 0.662 up. The 0.01 and 0.005 leave the gaps between neighbours.
        Vector2 min{1 - cx - 1.0f / columns + 0.01f, 1 - (cy + 1) * h + 0.005f};
        Vector2 max{1 - cx - 0.01f, 1 - cy * h - 0.005f};
        // The number on the button and in its name is the item's index, from 0. The click handlers
        // pass on the same index, so the order of this list must not change later.
        out.emplace_back(MakeButton(grid, prefix + std::to_string(i), min, max, std::to_string(i), 20));
    }
    return out;
}

// A list panel that sells one kind of item: "<kind>Panel" with its item buttons, a colour
// picker "<kind>ColorPicker", "<kind>BuyButton" and the window "<kind>BuyWindow".
struct ItemShop {
    // The panel, picker and buttons belong to the canvas. This struct only gathers them so that
    // the caller can hand them to the manager and wire them.
    GameObject* panel;
    std::vector<Ref<Button>> buttons;
    ColorPicker* picker;
    Button* buy;
    Confirm window;
};
// `kind` is the prefix of every object name: "Rim" gives RimPanel, RimList, Rim0, RimColorPicker,
// RimBuyButton and RimBuyWindow. The count comes from the catalogue's list, so button n stands for
// entry n there.
ItemShop ItemShopPanel(GameObject& canvas, const std::string& kind, size_t count, Button*& cancel,
                       std::string question) {
    GameObject& panel = ItemPanel(canvas, kind + "Panel", cancel);
    auto buttons = ItemButtons(panel, kind, count);
    auto& picker = Picker(panel, kind + "ColorPicker", {0.05f, 0.12f}, {0.95f, 0.28f});
    auto& buy = BuyButton(panel, kind + "BuyButton", {0.55f, 0.02f}, {0.95f, 0.11f});
    Confirm window = ConfirmWindow(canvas, kind + "BuyWindow", std::move(question));
    return {&panel, std::move(buttons), &picker, &buy, window};
}

// An extra's button: child 0 its title, child 1 the face (label, red or green background,
// price icon as its child 1).
Button& ExtraButton(GameObject& parent, std::string name, std::string title, float y,
                    const std::shared_ptr<Sprite>& coin, float height = 0.1f) {
    // The row's name is built from `name` before the next line moves that string away; swapping
    // the two lines would leave the row with a name made from an emptied string.
    GameObject& row = UiObject(parent, name + "Row", {0.02f, y}, {0.98f, y + height});
    GameObject& o = UiObject(row, std::move(name), {0, 0}, {1, 1});
    auto& b = o.add<Button>();
    Label(o, "Title", {0.5f, 0}, {1, 1}, std::move(title), 24, TextAnchor::MiddleRight);
    // The face starts red, and it is the button's target graphic, so the press effect shows on the
    // coloured part and not on the title. Title must be made before it, as the two are reached by
    // child number.
    GameObject& face = Panel(o, "Face", {0, 0.05f}, {0.48f, 0.95f}, Color(0.8f, 0.15f, 0.15f, 1));
    b.targetGraphic = *face.get<Image>();
    Label(face, "Label", {0, 0}, {0.75f, 1}, "", 24);
    // The icon has to follow the label to be the face's child 1. Keeping its aspect stops the
    // sprite from stretching with the face, which is much wider than tall.
    auto& icon = UiObject(face, "Icon", {0.78f, 0.1f}, {0.98f, 0.9f}).add<Image>();
    icon.sprite = coin;
    icon.preserveAspect = true;
    return b;
}

// A ladder: child 0 the bar (its child 0 the fill), then its five labels.
Button& Ladder(GameObject& parent, std::string name, std::string title, float y) {
    GameObject& o = UiObject(parent, std::move(name), {0.02f, y}, {0.98f, y + 0.16f});
    auto& b = o.add<Button>();
    // The bar is made first so that it is child 0. The five labels then become children 1 to 5,
    // and the title comes last so that it does not shift those numbers.
    GameObject& bar = Panel(o, "Bar", {0.02f, 0.4f}, {0.98f, 0.7f}, Color(0.2f, 0.2f, 0.25f, 1));
    Image& fill = *Panel(bar, "Fill", {0, 0}, {1, 1}, kAccent).get<Image>();
    fill.type = Image::Type::Filled;
    fill.fillOrigin = 1;  // fills from the right
    // The ladder starts empty, so no progress is shown until the car's upgrade state is written to
    // it.
    fill.setFillAmount(0);
    b.targetGraphic = *bar.get<Image>();
    const char* names[5] = {"Min", "Step1", "Step2", "Step3", "Max"};
    // Right to left under the bar, the last one still inside it.
    for (int i = 0; i < 5; ++i) {
        // The right edges fall at 0.98, 0.765, 0.55, 0.335 and 0.12. Each label is 0.1 wide, so
        // the last begins at 0.02, exactly where the bar begins.
        float x = 0.98f - 0.215f * static_cast<float>(i);
        Number(o, names[i], {x - 0.1f, 0}, {x, 0.38f}, 20);
    }
    Label(o, "Title", {0.5f, 0.72f}, {0.98f, 1}, std::move(title), 24, TextAnchor::MiddleRight);
    return b;
}

// A fee: child 0 the coin icon, then "Price".
GameObject& Fee(GameObject& parent, std::string name, float y, const std::shared_ptr<Sprite>& coin) {
    // The strip takes the right part of its parent from `y` and is 0.06 tall. Its price starts
    // empty; the icon is made first because it is reached as child 0.
    GameObject& o = Panel(parent, std::move(name), {0.6f, y}, {0.98f, y + 0.06f}, kPanel);
    auto& icon = UiObject(o, "Icon", {0.8f, 0.1f}, {0.98f, 0.9f}).add<Image>();
    icon.sprite = coin;
    icon.preserveAspect = true;
    Label(o, "Price", {0.02f, 0}, {0.78f, 1}, "", 22);
    return o;
}

// A bar of the hub's side panel: child 0 the maximum's fill, child 1 the current value's.
Image& StatBar(GameObject& parent, std::string name, std::string title, float y) {
    // As in ExtraButton, `name` is read here for the row before it is moved into the bar below.
    GameObject& row = UiObject(parent, name + "Row", {0.02f, y}, {0.98f, y + 0.12f});
    Label(row, "Title", {0.55f, 0.5f}, {1, 1}, std::move(title), 22, TextAnchor::MiddleRight);
    GameObject& o = Panel(row, std::move(name), {0.02f, 0.1f}, {0.98f, 0.45f}, Color(0.2f, 0.2f, 0.25f, 1));
    // The order sets the drawing: Max is made first and lies underneath, and Current is drawn over
    // it, so the grey shows only where the maximum goes beyond the present value. The colour is
    // picked by the part's first letter, so a new part starting with M would turn grey too.
    for (const char* part : {"Max", "Current"}) {
        auto& f = *Panel(o, part, {0, 0}, {1, 1}, part[0] == 'M' ? Color(0.5f, 0.5f, 0.55f, 1) : kAccent)
                       .get<Image>();
        f.type = Image::Type::Filled;
        f.fillOrigin = 1;
        f.setFillAmount(0);
    }
    // The image returned is the bar behind the fills, not a fill. Whoever holds it reaches the two
    // amounts through its children 0 and 1.
    return *o.get<Image>();
}

// The arrow put on every sticker area: a small world-space button.
std::shared_ptr<Prefab> StickerArrow() {
    auto p = std::make_shared<Prefab>();
    p->name = "StickerArrow";
    p->build = [](GameObject& root) {
        auto& canvas = root.add<Canvas>();
        // World space puts the button in the scene among the car's parts and not flat on the
        // screen, so its size of 0.2 is in scene units and not in pixels.
        canvas.renderMode = Canvas::RenderMode::WorldSpace;
        auto& rt = root.add<RectTransform>();
        rt.sizeDelta = {0.2f, 0.2f};
        auto& img = root.add<Image>();
        img.color = Color(0.9f, 0.1f, 0.1f, 1);
        root.add<Button>().targetGraphic = img;
        root.add<Animator>();
    };
    return p;
}

}  // namespace

// Prefab names are shared by the whole program, so the static flag lets every rebuild of the
// garage call this while the registration happens once.
void RegisterCustomizeArt() {
    static bool done = false;
    if (done) return;
    done = true;
    auto arrow = StickerArrow();
    // Four kinds of arrow share one look but have separate names, so each can later be given its
    // own art without changing the code that asks for it. Only the build function is handed over,
    // not the local Prefab.
    for (const char* name : {"StickerArrow", "EmojiArrow", "CoverArrow", "InteriorColorArrow"})
        Resources::RegisterPrefab(name, arrow->build);
}

void BuildCustomizeScreens(GameObject& controller, GameObject& canvas, GameObject& sidePanel) {
    const CatalogueData& cat = Catalogue::Get();
    RegisterCustomizeArt();
    auto& cm = controller.add<CustomizeManager>();
    auto& um = controller.add<UpgradeManager>();
    auto& sticker = controller.add<StickerCustomize>();
    auto& kit = controller.add<CustomizeCustomCars>();
    auto& interior = controller.add<InteriorCustomize>();
    GarageManager* gm = controller.get<GarageManager>();

    // The overview's hint while the hot spots are shown.
    GameObject& overview = Panel(canvas, "CustomizeOverview", {0.3f, 0.9f}, {0.7f, 0.99f}, kPanel);
    Label(overview, "Label", {0, 0}, {1, 1}, "یک قسمت از خودرو را انتخاب کنید", 26);
    overview.SetActive(false);
    // The screen arrows of the overview, one per kind of point on the car, following it.
    GameObject& arrowLayer = UiObject(canvas, "CustomizeArrows", {0, 0}, {1, 1});
    arrowLayer.SetActive(false);
    for (int t = 0; t <= CustomizeArrowPosCurrection::Lining; ++t) {
        auto type = static_cast<CustomizeArrowPosCurrection::ArrowType>(t);
        GameObject& a = UiObject(
            arrowLayer, std::string(CustomizeArrowPosCurrection::TypeName(type)) + "Arrow", {0, 0}, {0, 0});
        a.get<RectTransform>()->sizeDelta = {48, 64};
        a.add<Image>().color = Color(0.9f, 0.1f, 0.1f, 0.9f);
        a.add<Animator>();
        a.add<CustomizeArrowPosCurrection>().arrowType = type;
    }

    // Paint, glass and the lights.
    Button *colorCancel, *glassCancel, *lightCancel, *stanceCancel, *policeCancel, *rimCancel, *spoilerCancel,
        *decalCancel;
    GameObject& colorPanel = ItemPanel(canvas, "ColorPanel", colorCancel);
    auto& bodyPicker = Picker(colorPanel, "BodyColorPicker", {0.05f, 0.3f}, {0.95f, 0.95f});
    auto& buyBody = MakeButton(colorPanel, "BuyBodyColor", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 24);
    GameObject& glassPanel = ItemPanel(canvas, "GlassColorPanel", glassCancel);
    auto& glassPicker = Picker(glassPanel, "GlassColorPicker", {0.05f, 0.3f}, {0.95f, 0.95f});
    auto& buyGlass = MakeButton(glassPanel, "BuyGlassColor", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 24);
    GameObject& lightPanel = ItemPanel(canvas, "frontLightPanel", lightCancel);
    auto& frontPicker = Picker(lightPanel, "frontLightPicker", {0.05f, 0.6f}, {0.95f, 0.95f});
    auto& fogPicker = Picker(lightPanel, "flusherLightPicker", {0.05f, 0.3f}, {0.95f, 0.58f});
    auto& headSwitch = MakeButton(lightPanel, "headLightTurnBtn", {0.05f, 0.2f}, {0.48f, 0.28f}, "", 20);
    auto& fogSwitch = MakeButton(lightPanel, "flusherTurnBtn", {0.52f, 0.2f}, {0.95f, 0.28f}, "", 20);
    auto& buyLights = MakeButton(lightPanel, "BuyFrontLight", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 24);

    // The stance.
    GameObject& stancePanel = ItemPanel(canvas, "PenomaticPanel", stanceCancel);
    auto& fh = StanceSlider(stancePanel, "Front_Height_Slider", 0.8f, -0.4f, -0.2f);
    auto& rh = StanceSlider(stancePanel, "Rear_Height_Slider", 0.65f, -0.4f, -0.2f);
    auto& fc = StanceSlider(stancePanel, "Front_Camber_Slider", 0.5f, -15, 15);
    auto& rc = StanceSlider(stancePanel, "Rear_Camber_Slider", 0.35f, -15, 15);
    auto& stanceBuy = BuyButton(stancePanel, "PenomaticBuyButton", {0.55f, 0.02f}, {0.95f, 0.2f});
    Confirm stanceWin = ConfirmWindow(canvas, "PenomaticBuyWindow", "آیا از خرید این تنظیمات اطمینان دارید؟");

    // Police lights.
    GameObject& policePanel = ItemPanel(canvas, "policeLightsPanel", policeCancel);
    auto& nextPolice = MakeButton(policePanel, "NextPoliceLight", {0.05f, 0.5f}, {0.45f, 0.65f}, "◀", 36);
    auto& backPolice = MakeButton(policePanel, "BackPoliceLight", {0.55f, 0.5f}, {0.95f, 0.65f}, "▶", 36);
    auto& policeBuy = BuyButton(policePanel, "buyPoliceBtn", {0.55f, 0.02f}, {0.95f, 0.2f});
    Confirm policeWin = ConfirmWindow(canvas, "buyPolicePanel", "آیا از خرید چراغ پلیس اطمینان دارید؟");

    // Rims, spoilers, wraps.
    ItemShop rim =
        ItemShopPanel(canvas, "Rim", cat.Rims.size(), rimCancel, "آیا از خرید این رینگ اطمینان دارید؟");
    ItemShop spoiler = ItemShopPanel(canvas, "Spoiler", cat.Spoilers.size(), spoilerCancel,
                                     "آیا از خرید این اسپویلر اطمینان دارید؟");
    ItemShop decal = ItemShopPanel(canvas, "Decal", cat.Decals.size(), decalCancel,
                                   "آیا از خرید این پوسته اطمینان دارید؟");
    cm.rimButtons = rim.buttons;
    cm.spoilerButtons = spoiler.buttons;
    cm.decalButtons = decal.buttons;

    // The plate: seven digit columns and the letter, in the order the plate on the car shows
    // them; numbers read left to right, even on a right-to-left screen.
    Button* plateCancel;
    GameObject& platePanel = ItemPanel(canvas, "PlatePanel", plateCancel);
    GameObject& plateRow = UiObject(platePanel, "PlateRow", {0.02f, 0.45f}, {0.98f, 0.85f});
    std::array<Button*, 7> digitUp{}, digitDown{};
    const float slot = 1.0f / 8;
    for (int i = 0; i < 8; ++i) {
        // Slot 2 is the letter; the digits fill the others, the first at the left.
        float x0 = slot * static_cast<float>(i), x1 = x0 + slot;
        if (i == 2) {
            auto& up = MakeButton(plateRow, "PelakAlphaUp", {x0, 0.7f}, {x1, 1}, "▲", 20);
            cm.plateUiAlphba = Label(plateRow, "PelakAlpha", {x0, 0.3f}, {x1, 0.7f}, "د", 26);
            auto& down = MakeButton(plateRow, "PelakAlphaDown", {x0, 0}, {x1, 0.3f}, "▼", 20);
            CustomizeManager* c = &cm;
            up.onClick.AddListener([c] { c->PelakAlphaUpButton(); });
            down.onClick.AddListener([c] { c->PelakAlphaDownButton(); });
            continue;
        }
        int d = i < 2 ? i : i - 1;
        std::string n = std::to_string(d);
        digitUp[d] = &MakeButton(plateRow, "PelakUp" + n, {x0, 0.7f}, {x1, 1}, "▲", 20);
        Text& label = Number(plateRow, "PelakNumber" + n, {x0, 0.3f}, {x1, 0.7f}, 26);
        label.alignment = TextAnchor::MiddleCenter;
        cm.plateUiNumbers[static_cast<size_t>(d)] = label;
        digitDown[d] = &MakeButton(plateRow, "PelakDown" + n, {x0, 0}, {x1, 0.3f}, "▼", 20);
    }
    auto& plateBuy = BuyButton(platePanel, "BuyPelakButton", {0.55f, 0.02f}, {0.95f, 0.2f});
    auto& noPlate =
        MakeButton(platePanel, "BuyWithoutPelak", {0.05f, 0.25f}, {0.95f, 0.35f}, "بدون پلاک", 24);
    Confirm plateWin = ConfirmWindow(canvas, "PlateBuyWindow", "آیا از خرید این پلاک اطمینان دارید؟");
    cm.PlatePanel = platePanel;
    cm.BuyPelakButton = plateBuy;
    cm.PlateBuyWindow = *plateWin.window;

    // Stickers: the area's arrows are on the car; here the stepping, keeping and the pack.
    Button* stickerCancel;
    GameObject& stickerPanel = ItemPanel(canvas, "StickerPanel", stickerCancel);
    stickerCancel->object().setName("BackToCustom");
    auto& nextSticker = MakeButton(stickerPanel, "NextSticker", {0.05f, 0.22f}, {0.45f, 0.32f}, "◀", 36);
    auto& backSticker = MakeButton(stickerPanel, "BackSticker", {0.55f, 0.22f}, {0.95f, 0.32f}, "▶", 36);
    // Every sticker of the set by its picture, right to left; the blank first one takes it off.
    GameObject& stickerList = UiObject(stickerPanel, "StickerList", {0.03f, 0.34f}, {0.97f, 0.98f});
    std::vector<Button*> stickerItems;
    {
        constexpr int kColumns = 8;
        const int count = kStickerCount;
        const int rows = (count + kColumns - 1) / kColumns;
        const float w = 1.0f / kColumns, h = 1.0f / static_cast<float>(rows);
        for (int n = 0; n < count; ++n) {
            const float cx = static_cast<float>(n % kColumns), cy = static_cast<float>(n / kColumns);
            GameObject& item = UiObject(stickerList, "StickerItem" + std::to_string(n),
                                        {1 - (cx + 1) * w + 0.004f, 1 - (cy + 1) * h + 0.004f},
                                        {1 - cx * w - 0.004f, 1 - cy * h - 0.004f});
            auto& face = item.add<Image>();
            face.color = kPanel;
            auto& b = item.add<Button>();
            b.targetGraphic = face;
            auto& picture = UiObject(item, "Picture", {0.08f, 0.08f}, {0.92f, 0.92f}).add<Image>();
            if (auto tex = Resources::Load<Texture>("Stickers/" + std::to_string(n)))
                picture.sprite = Sprite::FromTexture(tex, "StickerItem" + std::to_string(n));
            picture.preserveAspect = true;
            picture.raycastTarget = false;
            stickerItems.push_back(&b);
        }
    }
    auto& selectSticker =
        MakeButton(stickerPanel, "SelectSticker", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 24);
    auto& cancelSticker =
        MakeButton(stickerPanel, "CancelSticker", {0.05f, 0.12f}, {0.45f, 0.2f}, "انصراف", 24);
    cancelSticker.cancel = true;
    auto& buyPack =
        MakeButton(stickerPanel, "BuyStickerPack", {0.55f, 0.12f}, {0.95f, 0.2f}, "خرید بسته", 24);
    GameObject& packWin = Window(canvas, "stickerBuyPanel");
    GameObject& packBox = WindowBox(packWin);
    // The box's first two children are the coin and the diamond button.
    auto& packCoins = MakeButton(packBox, "CoinButton", {0.52f, 0.08f}, {0.95f, 0.4f}, "۴۰۰۰ سکه", 24);
    auto& packDiamonds = MakeButton(packBox, "DiamondButton", {0.05f, 0.08f}, {0.48f, 0.4f}, "۶ الماس", 24);
    Label(packBox, "Message", {0.05f, 0.45f}, {0.95f, 0.92f}, "بسته برچسب این خودرو را بخرید");
    auto& packClose = MakeButton(packBox, "Close", {0.85f, 0.85f}, {0.98f, 0.98f}, "✕", 22);
    packClose.cancel = true;
    GameObject& noMoney = Window(canvas, "noCoinOrDiamondPanel");
    GameObject& noMoneyBox = WindowBox(noMoney);
    Label(noMoneyBox, "Message", {0.05f, 0.45f}, {0.95f, 0.92f}, "سکه یا الماس کافی ندارید.");
    auto& noMoneyClose = MakeButton(noMoneyBox, "Close", {0.3f, 0.08f}, {0.7f, 0.32f}, "باشه");
    noMoneyClose.cancel = true;
    cm.StickerPanel = stickerPanel;
    sticker.customizeManager = cm;
    sticker.nextStickerButton = nextSticker;
    sticker.backStickerButton = backSticker;
    sticker.selectSticker = selectSticker;
    sticker.cancelBuySticker = cancelSticker;
    sticker.backToCustom = *stickerCancel;
    sticker.buyPackStickerButton = buyPack;
    sticker.stickerBuyPanel = packWin;
    sticker.noCoinOrDiamondPanel = noMoney;

    // The interior view: its back button and pack button, three sub-panels and the pack window.
    GameObject& interiorView = UiObject(canvas, "interiorPanel", {0, 0}, {1, 1});
    interiorView.SetActive(false);
    auto& interiorBack =
        MakeButton(interiorView, "interiorBackButton", {0.005f, 0.78f}, {0.085f, 0.89f}, "بازگشت", 24);
    interiorBack.cancel = true;
    auto& interiorPack =
        MakeButton(interiorView, "buyInteriorBtn", {0.4f, 0.02f}, {0.6f, 0.12f}, "خرید بسته داخلی", 22);
    auto subPanel = [&](const char* name) -> GameObject& {
        GameObject& p = Panel(interiorView, name, {0.3f, 0.02f}, {0.7f, 0.16f}, kSideColor);
        p.SetActive(false);
        return p;
    };
    GameObject& emojiPanel = subPanel("interiorEmojiPanel");
    auto& emojiSelect = MakeButton(emojiPanel, "Select", {0.36f, 0.1f}, {0.64f, 0.9f}, "انتخاب", 24);
    auto& emojiBuy = MakeButton(emojiPanel, "Buy", {0.36f, 0.1f}, {0.64f, 0.9f}, "خرید", 24);
    auto& emojiNext = MakeButton(emojiPanel, "NextEmoji", {0.02f, 0.1f}, {0.3f, 0.9f}, "◀", 36);
    auto& emojiBack = MakeButton(emojiPanel, "BackEmoji", {0.7f, 0.1f}, {0.98f, 0.9f}, "▶", 36);
    GameObject& coverPanel = subPanel("interiorSteeringWheel");
    auto& coverSelect = MakeButton(coverPanel, "Select", {0.36f, 0.1f}, {0.64f, 0.9f}, "انتخاب", 24);
    auto& coverNext = MakeButton(coverPanel, "NextCover", {0.02f, 0.1f}, {0.3f, 0.9f}, "◀", 36);
    auto& coverBack = MakeButton(coverPanel, "BackCover", {0.7f, 0.1f}, {0.98f, 0.9f}, "▶", 36);
    GameObject& interiorColor =
        Panel(interiorView, "interiorColorPanel", {0.72f, 0.16f}, {0.99f, 0.88f}, kSideColor);
    interiorColor.SetActive(false);
    auto& interiorPicker = Picker(interiorColor, "InteriorColorPicker", {0.05f, 0.3f}, {0.95f, 0.95f});
    auto& interiorColorSelect =
        MakeButton(interiorColor, "Select", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 24);
    GameObject& interiorPackWin = Window(canvas, "buyPanelInti");
    GameObject& interiorPackBox = WindowBox(interiorPackWin);
    // The box's first two children are the coin and the diamond button.
    auto& interiorCoins =
        MakeButton(interiorPackBox, "CoinButton", {0.52f, 0.08f}, {0.95f, 0.4f}, "۳۰۰۰ سکه", 24);
    auto& interiorDiamonds =
        MakeButton(interiorPackBox, "DiamondButton", {0.05f, 0.08f}, {0.48f, 0.4f}, "۴ الماس", 24);
    Label(interiorPackBox, "Message", {0.05f, 0.45f}, {0.95f, 0.92f}, "بسته داخلی این خودرو را بخرید");
    auto& interiorPackClose = MakeButton(interiorPackBox, "Close", {0.85f, 0.85f}, {0.98f, 0.98f}, "✕", 22);
    interiorPackClose.cancel = true;
    cm.interiorPanel = interiorView;
    cm.interiorEmojiPanel = emojiPanel;
    cm.interiorSteeringWheel = coverPanel;
    cm.interiorColorPanel = interiorColor;
    cm.InteriorPicker = interiorPicker;
    interior.customizeManager = cm;
    interior.selectEmojiPanel = emojiPanel;
    interior.selectCoverSteeringPanel = coverPanel;
    interior.selectInteriorColorPanel = interiorColor;
    interior.interiorBackButton = interiorBack;
    interior.buyInteriorBtn = interiorPack;
    interior.buyPanelInti = interiorPackWin;

    // Body kits: one small panel stepping the part that was opened, keeping it or backing out.
    GameObject& kitPanel = Panel(canvas, "customizePanel", {0.3f, 0.02f}, {0.7f, 0.24f}, kSideColor);
    kitPanel.SetActive(false);
    auto& kitNext = MakeButton(kitPanel, "Next", {0.02f, 0.52f}, {0.3f, 0.96f}, "◀", 36);
    auto& kitSelect = MakeButton(kitPanel, "Select", {0.36f, 0.52f}, {0.64f, 0.96f}, "انتخاب", 26);
    auto& kitBack = MakeButton(kitPanel, "Back", {0.7f, 0.52f}, {0.98f, 0.96f}, "▶", 36);
    auto& kitCancel = MakeButton(kitPanel, "Cancel", {0.36f, 0.06f}, {0.64f, 0.46f}, "انصراف", 24);
    kitCancel.cancel = true;
    kit.customizePanel = kitPanel;
    kit.nextButton = kitNext;
    kit.backButton = kitBack;

    // The upgrade window: the two ladders with their prices, the remap and the extras.
    const auto& coinSprite = gm ? gm->Coin_Sprite : std::shared_ptr<Sprite>();
    GameObject& upgrade = Panel(canvas, "UpgradeWindow", {0.25f, 0.16f}, {0.99f, 0.88f}, kSideColor);
    upgrade.SetActive(false);
    auto& rpmLadder = Ladder(upgrade, "RPMUpgrade", "ارتقای موتور", 0.82f);
    GameObject& rpmFee = Fee(upgrade, "RpmUpgrade_Fee", 0.75f, coinSprite);
    auto& speedLadder = Ladder(upgrade, "SpeedUpgrade", "ارتقای گیربکس", 0.57f);
    GameObject& speedFee = Fee(upgrade, "SpeedUpgrade_Fee", 0.5f, coinSprite);
    auto& remap = ExtraButton(upgrade, "RemapButton", "ریمپ", 0.38f, gm ? gm->Diamond_Sprite : nullptr);
    GameObject& extras = UiObject(upgrade, "Extras", {0.02f, 0.02f}, {0.98f, 0.36f});
    // Five rows filling the space under the remap, a little apart.
    auto& nitro = ExtraButton(extras, "nitroButton", "نیترو", 0.81f, coinSprite, 0.18f);
    auto& backfire = ExtraButton(extras, "backFireButton", "شعله اگزوز", 0.61f, coinSprite, 0.18f);
    auto& smoker = ExtraButton(extras, "SmokerButton", "دود", 0.41f, coinSprite, 0.18f);
    auto& turbo = ExtraButton(extras, "TurboButton", "توربو", 0.21f, coinSprite, 0.18f);
    auto& peno = ExtraButton(extras, "penoButton", "جک بادی", 0.01f, coinSprite, 0.18f);
    Confirm rpmWin = ConfirmWindow(canvas, "BuyRpmWindow", "آیا از ارتقای موتور اطمینان دارید؟");
    Confirm speedWin = ConfirmWindow(canvas, "BuySpeedWindow", "آیا از ارتقای گیربکس اطمینان دارید؟");
    Confirm remapWin = ConfirmWindow(canvas, "BuyRemapWindow", "آیا از ریمپ این خودرو اطمینان دارید؟");
    Confirm nitroWin = ConfirmWindow(canvas, "nitroBuyWindow", "آیا از خرید نیترو اطمینان دارید؟");
    Confirm backfireWin = ConfirmWindow(canvas, "backFireBuyWindow", "آیا از خرید شعله اگزوز اطمینان دارید؟");
    Confirm smokerWin = ConfirmWindow(canvas, "SmokerBuyWindow", "آیا از خرید دود اطمینان دارید؟");
    Confirm turboWin = ConfirmWindow(canvas, "turboBuyWindow", "آیا از خرید توربو اطمینان دارید؟");
    Confirm penoWin = ConfirmWindow(canvas, "penoBuyWindow", "آیا از خرید جک بادی اطمینان دارید؟");

    // The hub's side panel shows the shown car's figures.
    GameObject* content = sidePanel.findChild("Content");
    GameObject& stats = content ? *content : sidePanel;
    Image& speedFill = StatBar(stats, "SpeedFill", "سرعت", 0.84f);
    Text& speedText = Number(stats, "SpeedText", {0.02f, 0.9f}, {0.3f, 0.96f}, 20);
    Text& speedUpText = Number(stats, "SpeedUpText", {0.3f, 0.9f}, {0.5f, 0.96f}, 20);
    Image& rpmFill = StatBar(stats, "rpmFill", "دور موتور", 0.64f);
    Text& rpmText = Number(stats, "rpmText", {0.02f, 0.7f}, {0.3f, 0.76f}, 20);
    Text& rpmUpText = Number(stats, "rpmUpText", {0.3f, 0.7f}, {0.5f, 0.76f}, 20);
    Image& brakeFill = StatBar(stats, "brakeFill", "ترمز", 0.44f);
    Image& steerFill = StatBar(stats, "steerFill", "فرمان", 0.24f);
    Image& comFill = StatBar(stats, "comFill", "مرکز ثقل", 0.04f);

    // --- references ---
    cm.CubeDetail = canvas.findDeep("CubeDetail");
    cm.PanelShowCustomize = {overview, arrowLayer};
    if (gm) cm.PanelHideCustomize = {gm->CarDetails};
    cm.ColorPanel = colorPanel;
    cm.GlassColorPanel = glassPanel;
    cm.frontLightPanel = lightPanel;
    cm.PenomaticPanel = stancePanel;
    cm.policeLightsPanel = policePanel;
    cm.RimPanel = *rim.panel;
    cm.SpoilerPanel = *spoiler.panel;
    cm.DecalPanel = *decal.panel;
    cm.ColorPicker_ = bodyPicker;
    cm.GlassPicker = glassPicker;
    cm.frontLightPicker = frontPicker;
    cm.flusherLightPicker = fogPicker;
    cm.RimPicker = *rim.picker;
    cm.SpoilerPicker = *spoiler.picker;
    cm.DecalPicker = *decal.picker;
    cm.headLightTurnBtn = headSwitch;
    cm.flusherTurnBtn = fogSwitch;
    cm.Front_Height_Slider = fh;
    cm.Rear_Height_Slider = rh;
    cm.Front_Camber_Slider = fc;
    cm.Rear_Camber_Slider = rc;
    cm.PenomaticBuyButton = stanceBuy;
    cm.PenomaticBuyWindow = *stanceWin.window;
    cm.buyPoliceBtn = policeBuy;
    cm.buyPolicePanel = *policeWin.window;
    cm.RimBuyButton = *rim.buy;
    cm.RimBuyWindow = *rim.window.window;
    cm.SpoilerBuyButton = *spoiler.buy;
    cm.SpoilerBuyWindow = *spoiler.window.window;
    cm.DecalBuyButton = *decal.buy;
    cm.DecalBuyWindow = *decal.window.window;

    um.UpgradeWindow = upgrade;
    um.RPMUpgrade = rpmLadder;
    um.SpeedUpgrade = speedLadder;
    um.RpmUpgrade_Fee = rpmFee;
    um.SpeedUpgrade_Fee = speedFee;
    um.RemapButton = remap;
    um.nitroButton = nitro;
    um.backFireButton = backfire;
    um.SmokerButton = smoker;
    um.TurboButton = turbo;
    um.penoButton = peno;
    um.BuyRpmWindow = *rpmWin.window;
    um.BuySpeedWindow = *speedWin.window;
    um.BuyRemapWindow = *remapWin.window;
    um.nitroBuyWindow = *nitroWin.window;
    um.backFireBuyWindow = *backfireWin.window;
    um.SmokerBuyWindow = *smokerWin.window;
    um.turboBuyWindow = *turboWin.window;
    um.penoBuyWindow = *penoWin.window;
    um.SpeedFill = speedFill;
    um.rpmFill = rpmFill;
    um.SpeedText = speedText;
    um.SpeedUpText = speedUpText;
    um.rpmText = rpmText;
    um.rpmUpText = rpmUpText;
    um.brakeFill = brakeFill;
    um.steerFill = steerFill;
    um.comFill = comFill;

    // --- handlers ---
    CustomizeManager* c = &cm;
    UpgradeManager* u = &um;
    for (Button* b :
         {colorCancel, glassCancel, lightCancel, stanceCancel, policeCancel, rimCancel, spoilerCancel,
          decalCancel, stanceWin.no, policeWin.no, rim.window.no, spoiler.window.no, decal.window.no})
        b->onClick.AddListener([c] { c->CancelBuy(); });
    bodyPicker.onColorChanged.AddListener([c](Color) { c->ColorSelectCustomize(); });
    glassPicker.onColorChanged.AddListener([c](Color) { c->GlassColorSelectCustomize(); });
    frontPicker.onColorChanged.AddListener([c](Color) { c->FrontLightColorSelectCustomize(); });
    fogPicker.onColorChanged.AddListener([c](Color) { c->FlusherLightColorSelectCustomize(); });
    rim.picker->onColorChanged.AddListener([c](Color) { c->RimColorSelect(); });
    spoiler.picker->onColorChanged.AddListener([c](Color) { c->SpoilerColorSelect(); });
    decal.picker->onColorChanged.AddListener([c](Color) { c->DecalColorSelectCustomize(); });
    buyBody.onClick.AddListener([c] { c->BuyColor("BodyColor"); });
    buyGlass.onClick.AddListener([c] { c->BuyColor("GlassColor"); });
    buyLights.onClick.AddListener([c] { c->BuyColor("FrontLightColor"); });
    headSwitch.onClick.AddListener([c] { c->SetLightEnable(false); });
    fogSwitch.onClick.AddListener([c] { c->SetLightEnable(true); });
    fh.onValueChanged.AddListener([c](float v) { c->frontSuspention(v); });
    rh.onValueChanged.AddListener([c](float v) { c->rearSuspention(v); });
    fc.onValueChanged.AddListener([c](float v) { c->frontCamber(v); });
    rc.onValueChanged.AddListener([c](float v) { c->rearCamber(v); });
    stanceBuy.onClick.AddListener([c] { c->BuyPenomatic(); });
    stanceWin.yes->onClick.AddListener([c] { c->BuyPenomaticIntialize(1); });
    nextPolice.onClick.AddListener([c] { c->NextPoliceLight(); });
    backPolice.onClick.AddListener([c] { c->BackPoliceLight(); });
    policeBuy.onClick.AddListener([c] { c->BuyPoliceLight(); });
    policeWin.yes->onClick.AddListener([c] { c->BuyPoliceLightInitialize(1); });
    for (size_t i = 0; i < cm.rimButtons.size(); ++i)
        cm.rimButtons[i]->onClick.AddListener([c, i] { c->RimsSelect(static_cast<int>(i)); });
    for (size_t i = 0; i < cm.spoilerButtons.size(); ++i)
        cm.spoilerButtons[i]->onClick.AddListener([c, i] { c->SpoilerSelect(static_cast<int>(i)); });
    for (size_t i = 0; i < cm.decalButtons.size(); ++i)
        cm.decalButtons[i]->onClick.AddListener([c, i] { c->DecalSelect(static_cast<int>(i)); });
    rim.buy->onClick.AddListener([c] { c->BuyItem("Rims"); });
    spoiler.buy->onClick.AddListener([c] { c->BuyItem("Spoiler"); });
    decal.buy->onClick.AddListener([c] { c->BuyItem("Decal"); });
    rim.window.yes->onClick.AddListener([c] { c->buyIntializeRims(1); });
    spoiler.window.yes->onClick.AddListener([c] { c->buyIntializeSpoiler(1); });
    decal.window.yes->onClick.AddListener([c] { c->buyIntializeDecal(1); });

    for (int d = 0; d < 7; ++d) {
        digitUp[static_cast<size_t>(d)]->onClick.AddListener([c, d] { c->PelakUpButton(d); });
        digitDown[static_cast<size_t>(d)]->onClick.AddListener([c, d] { c->PelakDownButton(d); });
    }
    plateBuy.onClick.AddListener([c] { c->BuyPlate(); });
    noPlate.onClick.AddListener([c] { c->BuyWithoutPelak(); });
    plateWin.yes->onClick.AddListener([c] { c->IntializeBuyPlate(1); });
    plateWin.no->onClick.AddListener([c] { c->IntializeBuyPlate(0); });
    plateCancel->onClick.AddListener([c] { c->CancelBuy(); });

    StickerCustomize* st = &sticker;
    nextSticker.onClick.AddListener([st] { st->NextSticker(st->chosenArea()); });
    backSticker.onClick.AddListener([st] { st->BackSticker(st->chosenArea()); });
    selectSticker.onClick.AddListener([st] { st->SelectSticker(st->chosenArea()); });
    cancelSticker.onClick.AddListener([st] { st->BuyCancel(st->chosenArea()); });
    for (size_t n = 0; n < stickerItems.size(); ++n)
        stickerItems[n]->onClick.AddListener([st, n] { st->TrySticker(static_cast<int>(n)); });
    buyPack.onClick.AddListener([st] { st->StartBuyPack(); });
    packCoins.onClick.AddListener([st] { st->BuyPackSticker(0); });
    packDiamonds.onClick.AddListener([st] { st->BuyPackSticker(1); });
    packClose.onClick.AddListener([st] { st->CancelAll(); });
    noMoneyClose.onClick.AddListener([st] { st->CancelAll(); });
    stickerCancel->onClick.AddListener([c] { c->CancelBuy(); });
    InteriorCustomize* in = &interior;
    interiorBack.onClick.AddListener([c] { c->CancelBuy(); });
    interiorPack.onClick.AddListener([in] { in->BuyInterior(); });
    emojiSelect.onClick.AddListener([in] { in->BuyEmoji(); });
    emojiBuy.onClick.AddListener([in] { in->BuyInterior(); });
    emojiNext.onClick.AddListener([in] { in->NextEmojiBtn(in->chosenEmoji()); });
    emojiBack.onClick.AddListener([in] { in->BackEmojiBtn(in->chosenEmoji()); });
    coverSelect.onClick.AddListener([in] { in->BuyCoverSteering(); });
    coverNext.onClick.AddListener([in] { in->NextSteeringCoverBtn(); });
    coverBack.onClick.AddListener([in] { in->BackSteeringCoverBtn(); });
    interiorPicker.onColorChanged.AddListener([c](Color) { c->InteriorColorSelectCustomize(); });
    interiorColorSelect.onClick.AddListener([c] { c->BuyColor("InteriorColor"); });
    interiorCoins.onClick.AddListener([in] { in->BuyPackInterior(0); });
    interiorDiamonds.onClick.AddListener([in] { in->BuyPackInterior(1); });
    GameObject* packWinPtr = &interiorPackWin;
    interiorPackClose.onClick.AddListener([packWinPtr] { packWinPtr->SetActive(false); });
    CustomizeCustomCars* k = &kit;
    kitNext.onClick.AddListener([k] { k->NextPart(); });
    kitBack.onClick.AddListener([k] { k->BackPart(); });
    kitSelect.onClick.AddListener([k] { k->SelectBtn(); });
    kitCancel.onClick.AddListener([k] { k->CancelBtn(); });

    rpmLadder.onClick.AddListener([u] { u->Rpm_Upgrade(); });
    speedLadder.onClick.AddListener([u] { u->Speed_Upgrade(); });
    remap.onClick.AddListener([u] { u->RemapUp(); });
    nitro.onClick.AddListener([u] { u->NitroUp(); });
    backfire.onClick.AddListener([u] { u->BackFireUp(); });
    smoker.onClick.AddListener([u] { u->SmokerUp(); });
    turbo.onClick.AddListener([u] { u->TurboUp(); });
    peno.onClick.AddListener([u] { u->PenoUp(); });
    rpmWin.yes->onClick.AddListener([u] { u->IntializeRpmUp(1); });
    rpmWin.no->onClick.AddListener([u] { u->IntializeRpmUp(0); });
    speedWin.yes->onClick.AddListener([u] { u->IntializeSpeedUp(1); });
    speedWin.no->onClick.AddListener([u] { u->IntializeSpeedUp(0); });
    remapWin.yes->onClick.AddListener([u] { u->RemapIntialize(1); });
    remapWin.no->onClick.AddListener([u] { u->RemapIntialize(0); });
    nitroWin.yes->onClick.AddListener([u] { u->nitroIntialize(1); });
    nitroWin.no->onClick.AddListener([u] { u->nitroIntialize(0); });
    backfireWin.yes->onClick.AddListener([u] { u->backFireIntialize(1); });
    backfireWin.no->onClick.AddListener([u] { u->backFireIntialize(0); });
    smokerWin.yes->onClick.AddListener([u] { u->smokerIntialize(1); });
    smokerWin.no->onClick.AddListener([u] { u->smokerIntialize(0); });
    turboWin.yes->onClick.AddListener([u] { u->turboIntialize(1); });
    turboWin.no->onClick.AddListener([u] { u->turboIntialize(0); });
    penoWin.yes->onClick.AddListener([u] { u->penoIntialize(1); });
    penoWin.no->onClick.AddListener([u] { u->penoIntialize(0); });
}

}  // namespace kavrel
