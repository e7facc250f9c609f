#pragma once
// The widget kit every interface screen of the game is built from: anchored objects, panels,
// labels, numbers, buttons, modal windows, and the loading screen. Screens and their wiring
// stay code; building them from these pieces keeps them alike.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {
class InputBindingRows;
}

namespace kavrel {

class ScenesLoader;

namespace widgets {

inline constexpr Color kPanel{0.08f, 0.09f, 0.12f, 0.85f};
inline constexpr Color kWindow{0.12f, 0.13f, 0.17f, 0.97f};
inline constexpr Color kButton{0.18f, 0.42f, 0.85f, 1};
inline constexpr Color kAccent{0.95f, 0.65f, 0.1f, 1};
// Bars that fill: a charge or progress, and a danger.
inline constexpr Color kGood{0.3f, 0.78f, 0.35f, 1};
inline constexpr Color kDanger{0.88f, 0.22f, 0.2f, 1};

// A screen-covering canvas, as a root of the scene or under an object.
GameObject& ScreenCanvas(Scene& scene, std::string name, int sortingOrder = 0);
GameObject& ScreenCanvas(GameObject& parent, std::string name, int sortingOrder = 0);

// A child interface object anchored between two corners of its parent.
GameObject& UiObject(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax);

GameObject& Panel(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax, Color color);

// Right-to-left text that lets touches through to what lies under it.
RtlText& Label(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax, std::string text,
               int size = 30, TextAnchor align = TextAnchor::MiddleCenter);

// Latin digits, right-aligned (balances, prices).
Text& Number(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax, int size = 30);

// A tinted button with its caption in a child, "Label" unless the screen names it otherwise.
Button& MakeButton(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax,
                   std::string caption, int size = 30, std::string captionName = "Label");

// Marks the buttons of a choice row (or those named, under `root`): the current choice, the one
// not pressable, is drawn chosen instead of greyed out.
void ChoiceRow(std::initializer_list<Button*> buttons);
void ChoiceRow(GameObject& root, std::initializer_list<const char*> names);

// A modal window: a dimmed full-screen backdrop, hidden, with WindowBox as its centred box.
GameObject& Window(GameObject& parent, std::string name);
GameObject& WindowBox(GameObject& window);

// A picture of one colour: a round disc, or a diamond standing on its point.
std::shared_ptr<Sprite> Disc(const std::string& name, Color32 color, bool diamond);

// The coin and the diamond as every balance and price shows them.
const std::shared_ptr<Sprite>& CoinSprite();
const std::shared_ptr<Sprite>& DiamondSprite();

// A balance panel: the coins with their icon at the right, the diamonds with theirs at the
// left, the icons named "CoinIcon" and "DiamondIcon".
struct WalletTexts {
    Text& coins;
    Text& diamonds;
};
WalletTexts WalletPanel(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax,
                        std::string coinsName, std::string diamondsName, int size = 30);

// Every tip the loading screen picks from.
const std::vector<std::string>& LoadingTips();

// The loading screen: under the root canvas `canvasName`, the full-screen panel "loadingUI"
// (shown or not) with its bar "loadingProgbar" and tip "Helper", and the root "ScenesLoader"
// holding the scene's `ScenesLoader`, wired to them and to LoadingTips().
ScenesLoader& LoadingScreen(Scene& scene, std::string canvasName, bool shown);

// The rows of the player's actions inside `parent`, in two columns, right to left: each
// "Binding_<Action>" holds its "Title" and its "Key" button, whose caption shows the keys.
InputBindingRows& InputBindingPanel(GameObject& parent);

}  // namespace widgets
}  // namespace kavrel
