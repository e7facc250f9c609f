#include "content/Widgets.hpp"

#include <cmath>
#include <utility>

#include "garage/InputBindingRows.hpp"
#include "shell/ScenesLoader.hpp"

namespace kavrel::widgets {

namespace {
// Gives both ScreenCanvas overloads the same setup, so a root canvas and a nested one differ only
// in where they are added.
void MakeCanvas(GameObject& o, int sortingOrder) {
    o.add<RectTransform>();
    o.add<Canvas>().sortingOrder = sortingOrder;
}
}  // namespace

GameObject& ScreenCanvas(Scene& scene, std::string name, int sortingOrder) {
    GameObject& o = scene.add(std::move(name));
    MakeCanvas(o, sortingOrder);
    return o;
}

GameObject& ScreenCanvas(GameObject& parent, std::string name, int sortingOrder) {
    GameObject& o = parent.add(std::move(name));
    MakeCanvas(o, sortingOrder);
    return o;
}

GameObject& UiObject(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax) {
    GameObject& o = parent.add(std::move(name));
    auto& rt = o.add<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    // With no extra size the rectangle is exactly the span between the anchors, so it scales with
    // its parent: 0.3 to 0.7 is always 40% of the parent's width.
    rt.sizeDelta = {0, 0};
    return o;
}

GameObject& Panel(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax, Color color) {
    GameObject& o = UiObject(parent, std::move(name), anchorMin, anchorMax);
    o.add<Image>().color = color;
    return o;
}

RtlText& Label(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax, std::string text,
               int size, TextAnchor align) {
    auto& t = UiObject(parent, std::move(name), anchorMin, anchorMax).add<RtlText>();
    t.text = std::move(text);
    t.fontSize = size;
    t.alignment = align;
    t.raycastTarget = false;
    return t;
}

Text& Number(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax, int size) {
    auto& t = UiObject(parent, std::move(name), anchorMin, anchorMax).add<Text>();
    t.fontSize = size;
    t.alignment = TextAnchor::MiddleRight;
    t.raycastTarget = false;
    return t;
}

Button& MakeButton(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax,
                   std::string caption, int size, std::string captionName) {
    GameObject& o = UiObject(parent, std::move(name), anchorMin, anchorMax);
    auto& img = o.add<Image>();
    img.color = kButton;
    img.type = Image::Type::Sliced;
    auto& b = o.add<Button>();
    b.targetGraphic = img;
    // The caption spans the whole button, so its centred text stays in the middle at any button
    // size.
    Label(o, std::move(captionName), {0, 0}, {1, 1}, std::move(caption), size);
    return b;
}

void ChoiceRow(std::initializer_list<Button*> buttons) {
    for (Button* b : buttons)
        if (b) b->showsChosen = true;
}

void ChoiceRow(GameObject& root, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (GameObject* o = root.findDeep(n))
            if (auto* b = o->get<Button>()) b->showsChosen = true;
}

GameObject& Window(GameObject& parent, std::string name) {
    GameObject& w = Panel(parent, std::move(name), {0, 0}, {1, 1}, Color(0, 0, 0, 0.55f));
    // Starts inactive, so whoever opens the window must call SetActive(true) on the returned
    // object; content can be added under it before that.
    w.SetActive(false);
    return w;
}

GameObject& WindowBox(GameObject& window) {
    return Panel(window, "Box", {0.3f, 0.3f}, {0.7f, 0.72f}, kWindow);
}

std::shared_ptr<Sprite> Disc(const std::string& name, Color32 color, bool diamond) {
    constexpr int n = 32;
    // Starts fully transparent, so pixels outside the shape need no writing.
    auto tex = std::make_shared<Texture>(n, n, Color32{0, 0, 0, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Distances run from the pixel's centre to the texture's centre, which keeps the shape
            // symmetric: x = 0 and x = 31 both give 15.5. At x = 15, y = 0 the diamond sum is 0.5
            // + 15.5 = 16, just inside, while the corner's 31 is outside.
            float dx = std::abs(x + 0.5f - n / 2.0f), dy = std::abs(y + 0.5f - n / 2.0f);
            bool inside = diamond ? dx + dy <= n / 2.0f : dx * dx + dy * dy <= (n / 2.0f) * (n / 2.0f);
            if (inside) tex->SetPixel32(x, y, color);
        }
    tex->name = name;
    return Sprite::FromTexture(tex, name);
}

const std::shared_ptr<Sprite>& CoinSprite() {
    // Made on the first call and kept until the program ends; a change to this sprite would show
    // wherever it is used.
    static const std::shared_ptr<Sprite> coin = Disc("Coin", {242, 176, 36, 255}, false);
    return coin;
}

const std::shared_ptr<Sprite>& DiamondSprite() {
    static const std::shared_ptr<Sprite> diamond = Disc("Diamond", {80, 200, 240, 255}, true);
    return diamond;
}

WalletTexts WalletPanel(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax,
                        std::string coinsName, std::string diamondsName, int size) {
    GameObject& wallet = Panel(parent, std::move(name), anchorMin, anchorMax, kPanel);
    auto& coinIcon = UiObject(wallet, "CoinIcon", {0.88f, 0.1f}, {0.98f, 0.9f}).add<Image>();
    coinIcon.sprite = CoinSprite();
    coinIcon.preserveAspect = true;
    coinIcon.raycastTarget = false;
    Text& coins = Number(wallet, std::move(coinsName), {0.55f, 0}, {0.86f, 1}, size);
    auto& diamondIcon = UiObject(wallet, "DiamondIcon", {0.38f, 0.1f}, {0.48f, 0.9f}).add<Image>();
    diamondIcon.sprite = DiamondSprite();
    diamondIcon.preserveAspect = true;
    diamondIcon.raycastTarget = false;
    Text& diamonds = Number(wallet, std::move(diamondsName), {0.05f, 0}, {0.36f, 1}, size);
    // These are references to the texts inside the panel, so writing to them updates the display,
    // and they must not be used after the panel is destroyed.
    return {coins, diamonds};
}

const std::vector<std::string>& LoadingTips() {
    static const std::vector<std::string> tips = {
        "با ارتقای موتور و گیربکس، سرعت نهایی ماشینت بیشتر "
        "می‌شود.",
        "در ماموریت‌های تحویل ماشین مراقب محدودیت سرعت باش.",
        "با دریفت در شهر سکه جمع کن.",
        "رنگ، رینگ و اسپویلر هر ماشین جداگانه ذخیره می‌شود.",
        "بنزین تمام شد؟ در پمپ بنزین توقف کن.",
        "در حالت چندنفره، ظاهر ماشینت را همه بازیکن‌ها "
        "می‌بینند.",
        "ماشین‌های ویژه را در نمایشگاه با الماس بخر.",
    };
    return tips;
}

ScenesLoader& LoadingScreen(Scene& scene, std::string canvasName, bool shown) {
    // Over every other screen of its scene.
    GameObject& canvas = ScreenCanvas(scene, std::move(canvasName), 100);
    GameObject& panel = Panel(canvas, "loadingUI", {0, 0}, {1, 1}, Color(0.05f, 0.05f, 0.08f, 1));
    panel.SetActive(shown);
    auto& bar = UiObject(panel, "loadingProgbar", {0.15f, 0.08f}, {0.85f, 0.12f}).add<Slider>();
    bar.interactable = false;
    bar.direction = Slider::Direction::RightToLeft;
    auto& tip = Label(panel, "Helper", {0.1f, 0.15f}, {0.9f, 0.3f}, "", 28);

    // The loader sits on its own root object, not under the panel, so hiding the panel doesn't
    // deactivate it.
    auto& loader = scene.add("ScenesLoader").add<ScenesLoader>();
    loader.loadingUI = panel;
    loader.loadingProgbar = bar;
    loader.Helper = tip;
    loader.Helps = LoadingTips();
    return loader;
}

InputBindingRows& InputBindingPanel(GameObject& parent) {
    auto& rows = parent.getOrAdd<InputBindingRows>();
    const auto& titles = InputBindingRows::Titles();
    const int perColumn = static_cast<int>((titles.size() + 1) / 2);
    const float h = 1.0f / static_cast<float>(perColumn);
    for (size_t i = 0; i < titles.size(); ++i) {
        const auto& [action, title] = titles[i];
        // The first column is the right-hand one.
        const int at = static_cast<int>(i);
        const float x0 = at < perColumn ? 0.5f : 0.0f;
        const float y1 = 1.0f - h * static_cast<float>(at % perColumn);
        GameObject& row = UiObject(parent, "Binding_" + action, {x0, y1 - h}, {x0 + 0.5f, y1});
        Label(row, "Title", {0.66f, 0.05f}, {0.98f, 0.95f}, title, 20, TextAnchor::MiddleRight);
        Button& key = MakeButton(row, "Key", {0.02f, 0.08f}, {0.64f, 0.92f}, "", 16);
        // Key names read left to right.
        auto* caption = key.object().findChild("Label")->get<Text>();
        caption->rightToLeft = false;
        Ref<InputBindingRows> owner = rows;
        key.onClick.AddListener([owner, name = action] {
            if (owner) owner->Listen(name);
        });
        rows.rows.push_back({action, key, *caption});
    }
    rows.Refresh();
    return rows;
}

}  // namespace kavrel::widgets
