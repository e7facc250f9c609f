#pragma once
// The minimap package: a round map in a corner of the screen that centres on its map target
// and turns with it, a compass that points north from the compass target's heading, and one
// icon per object that carries a MapMarker. It draws with ordinary interface widgets (an
// Image per icon under the minimap's panel), so a window draws it and a headless run only
// keeps its state.
#include <memory>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class Image;
class RectTransform;
class Sprite;
class Texture;

// The colours the game's marks take on the map, one per kind, so the legend can name them.
namespace mapmarks {
inline constexpr Color kPlayer{1, 1, 1, 1};
inline constexpr Color kDelivery{0.2f, 0.8f, 0.3f, 1};
inline constexpr Color kCargo{1, 0.55f, 0.1f, 1};
inline constexpr Color kDestination{0.9f, 0.1f, 0.1f, 1};
inline constexpr Color kChallenge{0.2f, 0.5f, 1, 1};
inline constexpr Color kRace{1, 0.85f, 0, 1};
inline constexpr Color kRoad{0.62f, 0.66f, 0.7f, 0.95f};
}  // namespace mapmarks

// An object that shows on the minimap. Shown while the marker is enabled and its object active.
class MapMarker : public Component {
  public:
    Color iconColor = Color::white();
    std::shared_ptr<Sprite> icon;  // null: a plain dot
    float iconSize = 14;           // canvas units
    bool clampToEdge = false;      // far markers (mission goals) sit on the rim instead of vanishing
    ~MapMarker() override;         // a tree freed without the engine leaves no pointer behind

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static const std::vector<MapMarker*>& All();  // enabled markers, in the order they joined
};

class Minimap : public Component {
  public:
    // Both unset: the car the player drives (the active player vehicle, else a controllable car
    // no computer drives).
    Ref<GameObject> mapTarget;
    Ref<GameObject> compassTarget;
    float worldRadius = 160;       // metres from the centre to the map's rim
    bool rotateWithTarget = true;  // heading up, as a driver reads it
    Ref<RectTransform> panel;      // the icons are placed in it
    Ref<RectTransform> compass;    // turned so its up points north
    // The lanes drawn under the marks, as world-space polylines, and the picture they are drawn
    // into: redrawn around the target as it moves and turns.
    std::vector<std::vector<Vector3>> roads;
    Ref<Image> roadLayer;
    Color roadColor = mapmarks::kRoad;
    int roadPixels = 288;  // the picture's side

    // The live minimap (the last one enabled), or null.
    static Minimap* Current();
    // Points the map and the compass at one object.
    static void SetTarget(GameObject* target);
    // A marker on `target` (a new one, or its first existing one, shown) with that colour.
    static MapMarker& CreateIcon(GameObject& target, Color color, bool clampToEdge = false);
    // Removes every marker on `target` and its children.
    static void RemoveIcon(GameObject& target);

    // Where a world point sits on the map: -1..1 both ways from the centre (x right, y up), and
    // whether it is inside the rim.
    Vector2 MapPosition(Vector3 world, bool* inside = nullptr) const;
    // The compass's turn in degrees (counter-clockwise on screen).
    float CompassAngle() const;

    // The icon drawn for each shown marker this frame, in marker order (tests and the console).
    struct Placed {
        MapMarker* marker = nullptr;
        Vector2 position{};  // -1..1
        Ref<GameObject> icon;
    };
    const std::vector<Placed>& placed() const { return placed_; }
    // How many times the lanes were drawn (tests, benchmarks).
    int roadDraws() const { return roadDraws_; }

    ~Minimap() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

  private:
    // The map's centre and turn, which hold for every marker of a frame.
    struct View {
        Vector3 centre{};
        bool turned = false;
        float cos = 1, sin = 0;
    };
    View CurrentView() const;
    Vector2 MapPosition(const View& view, Vector3 world, bool* inside) const;
    GameObject& IconObject(size_t i);
    void DrawRoads();
    std::shared_ptr<Texture> roadTexture_;
    Vector3 roadsAt_{};
    float roadsHeading_ = 0;
    bool roadsDrawn_ = false;
    std::vector<Ref<GameObject>> icons_;
    std::vector<Placed> placed_;
    long long nextTargetSearch_ = 0;
    int roadDraws_ = 0;
};

}  // namespace kavrel
