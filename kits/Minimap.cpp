#include "kits/Minimap.hpp"

#include <algorithm>
#include <cmath>

#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

std::vector<MapMarker*>& Markers() {
    static std::vector<MapMarker*> list;
    return list;
}

std::vector<Minimap*>& Maps() {
    static std::vector<Minimap*> list;
    return list;
}

void Leave(MapMarker* m) {
    auto& list = Markers();
    list.erase(std::remove(list.begin(), list.end(), m), list.end());
}

// Heading in degrees clockwise from north (+z), from an object's forward direction.
float Heading(const GameObject& o) {
    Vector3 f = o.transform().forward();
    if (f.x * f.x + f.z * f.z < 1e-8f) return 0;
    return std::atan2(f.x, f.z) * 57.2957795f;
}

}  // namespace

MapMarker::~MapMarker() {
    Leave(this);
}
void MapMarker::OnEnable() {
    auto& list = Markers();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}
void MapMarker::OnDisable() {
    Leave(this);
}
void MapMarker::OnDestroy() {
    Leave(this);
}
const std::vector<MapMarker*>& MapMarker::All() {
    return Markers();
}

Minimap* Minimap::Current() {
    return Maps().empty() ? nullptr : Maps().back();
}

void Minimap::SetTarget(GameObject* target) {
    if (Minimap* m = Current()) {
        m->mapTarget = target;
        m->compassTarget = target;
    }
}

MapMarker& Minimap::CreateIcon(GameObject& target, Color color, bool clampToEdge) {
    MapMarker* m = target.get<MapMarker>();
    if (!m) m = &target.add<MapMarker>();
    m->iconColor = color;
    m->clampToEdge = clampToEdge;
    m->setEnabled(true);
    return *m;
}

void Minimap::RemoveIcon(GameObject& target) {
    for (MapMarker* m : target.getAllInChildren<MapMarker>(true)) {
        m->setEnabled(false);
        Destroy(*m);
    }
}

Minimap::~Minimap() {
    OnDisable();
}

void Minimap::OnEnable() {
    Maps().push_back(this);
}

void Minimap::OnDisable() {
    auto& list = Maps();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Minimap::View Minimap::CurrentView() const {
    View v;
    v.centre = mapTarget ? mapTarget->transform().position() : Vector3{};
    if (rotateWithTarget && mapTarget) {
        // Turn the world so the target's heading points up the screen.
        float h = Heading(*mapTarget) / 57.2957795f;
        v.turned = true;
        v.cos = std::cos(h);
        v.sin = std::sin(h);
    }
    return v;
}

Vector2 Minimap::MapPosition(const View& view, Vector3 world, bool* inside) const {
    float radius = worldRadius > 1 ? worldRadius : 1;
    float dx = (world.x - view.centre.x) / radius, dz = (world.z - view.centre.z) / radius;
    if (view.turned) {
        float rx = dx * view.cos - dz * view.sin, rz = dx * view.sin + dz * view.cos;
        dx = rx;
        dz = rz;
    }
    float r = std::sqrt(dx * dx + dz * dz);
    if (inside) *inside = r <= 1;
    return {dx, dz};
}

Vector2 Minimap::MapPosition(Vector3 world, bool* inside) const {
    return MapPosition(CurrentView(), world, inside);
}

float Minimap::CompassAngle() const {
    if (!compassTarget) return 0;
    return Heading(*compassTarget);
}

GameObject& Minimap::IconObject(size_t i) {
    while (icons_.size() <= i) {
        GameObject& parent = panel ? panel->gameObject() : gameObject();
        GameObject& o = parent.add("Icon" + std::to_string(icons_.size()));
        auto& rt = o.add<RectTransform>();
        rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
        o.add<Image>().raycastTarget = false;
        icons_.push_back(o);
    }
    return *icons_[i];
}

void Minimap::DrawRoads() {
    const int n = std::clamp(roadPixels, 16, 1024);
    if (!roadTexture_ || roadTexture_->width() != n) {
        roadTexture_ = std::make_shared<Texture>(n, n, Color32{0, 0, 0, 0});
        roadTexture_->name = "MinimapRoads";
        roadTexture_->wrapMode = Texture::Wrap::Clamp;
        roadLayer->sprite = Sprite::FromTexture(roadTexture_, "MinimapRoads");
    }
    Texture& tex = *roadTexture_;
    tex.Fill({0, 0, 0, 0});
    std::vector<Color32>& px = tex.pixels();
    const Color32 ink = Color32::From(roadColor);
    const float half = n * 0.5f;
    // A road two pixels wide, kept inside the map's round rim.
    auto dot = [&](float fx, float fy) {
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                int x = static_cast<int>(fx) + dx, y = static_cast<int>(fy) + dy;
                if (x < 0 || y < 0 || x >= n || y >= n) continue;
                float cx = x + 0.5f - half, cy = y + 0.5f - half;
                if (cx * cx + cy * cy > half * half) continue;
                px[static_cast<size_t>(y) * n + x] = ink;  // row 0 is the map's bottom
            }
    };
    for (const std::vector<Vector3>& lane : roads)
        for (size_t i = 1; i < lane.size(); ++i) {
            Vector2 a = MapPosition(lane[i - 1]), b = MapPosition(lane[i]);
            // Far segments are skipped whole; a segment crossing the rim is clipped per dot.
            if (std::max(a.x, b.x) < -1 || std::min(a.x, b.x) > 1 || std::max(a.y, b.y) < -1 ||
                std::min(a.y, b.y) > 1)
                continue;
            float ax = (a.x + 1) * half, ay = (a.y + 1) * half, bx = (b.x + 1) * half, by = (b.y + 1) * half;
            int steps = static_cast<int>(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay))));
            steps = std::clamp(steps, 1, 4 * n);
            for (int s = 0; s <= steps; ++s) {
                float t = static_cast<float>(s) / steps;
                dot(ax + (bx - ax) * t - 0.5f, ay + (by - ay) * t - 0.5f);
            }
        }
    tex.MarkChanged();
    ++roadDraws_;
}

void Minimap::LateUpdate() {
    // Until a dresser points it somewhere: the car the player drives, looked for now and then.
    if (!mapTarget && !compassTarget)
        if (CarController* active = CarSceneManager::activePlayerVehicle()) {
            mapTarget = active->gameObject();
            compassTarget = active->gameObject();
        }
    if (!mapTarget && !compassTarget && Time::frameCount() >= nextTargetSearch_) {
        nextTargetSearch_ = Time::frameCount() + 30;
        for (CarController* cc : FindObjectsOfType<CarController>())
            if (PlayersCar(*cc)) {
                mapTarget = cc->gameObject();
                compassTarget = cc->gameObject();
                break;
            }
    }
    if (roadLayer && !roads.empty() && mapTarget) {
        // Drawn again once the car has moved a pixel's worth or turned a little.
        Vector3 at = mapTarget->transform().position();
        float heading = Heading(*mapTarget);
        float step = worldRadius * 2 / static_cast<float>(std::max(roadPixels, 16));
        float turned = std::fabs(std::remainder(heading - roadsHeading_, 360.0f));
        if (!roadsDrawn_ || (at - roadsAt_).magnitude() >= step || turned >= 1.5f) {
            roadsAt_ = at;
            roadsHeading_ = heading;
            roadsDrawn_ = true;
            DrawRoads();
        }
    }
    placed_.clear();
    RectTransform* area = panel.get();
    Rect r = area ? area->rect() : Rect{};
    Vector2 half{r.width * 0.5f, r.height * 0.5f};
    size_t used = 0;
    const View view = CurrentView();
    for (MapMarker* m : MapMarker::All()) {
        if (!m->isActiveAndEnabled()) continue;
        bool inside = true;
        Vector2 p = MapPosition(view, m->transform().position(), &inside);
        if (!inside) {
            if (!m->clampToEdge) continue;
            float len = std::sqrt(p.x * p.x + p.y * p.y);
            p = {p.x / len, p.y / len};
        }
        GameObject& icon = IconObject(used++);
        icon.SetActive(true);
        auto* rt = icon.get<RectTransform>();
        rt->anchoredPosition = {p.x * half.x, p.y * half.y};
        rt->sizeDelta = {m->iconSize, m->iconSize};
        auto* img = icon.get<Image>();
        img->color = m->iconColor;
        img->sprite = m->icon;
        placed_.push_back({m, p, icon});
    }
    for (size_t i = used; i < icons_.size(); ++i)
        if (icons_[i]) icons_[i]->SetActive(false);
    if (compass) compass->transform().setLocalEulerAngles({0, 0, CompassAngle()});
}

}  // namespace kavrel
