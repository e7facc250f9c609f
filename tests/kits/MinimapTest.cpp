#include <gtest/gtest.h>

#include <cmath>

#include "kits/Minimap.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class MinimapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneManager::Register("MinimapTest", [](Scene& s) {
            GameObject& canvas = s.add("Canvas");
            canvas.add<RectTransform>();
            canvas.add<Canvas>();
            GameObject& frame = canvas.add("Minimap");
            auto& rt = frame.add<RectTransform>();
            rt.sizeDelta = {200, 200};
            auto& map = frame.add<Minimap>();
            map.panel = rt;
            map.worldRadius = 160;
            auto& compass = frame.add("Compass").add<RectTransform>();
            map.compass = compass;
            s.add("Car");
        });
        SceneManager::LoadScene("MinimapTest");
        engine->Step();
        scene = SceneManager::GetActiveScene();
        car = scene->find("Car");
        Minimap::SetTarget(car);
        map = Minimap::Current();
    }
    GameObject& Place(const char* name, Vector3 at, Color color, bool clamp = false) {
        GameObject& o = scene->add(name);
        o.transform().setPosition(at);
        Minimap::CreateIcon(o, color, clamp);
        return o;
    }
    const Minimap::Placed* Find(const GameObject& o) const {
        for (const auto& p : map->placed())
            if (&p.marker->gameObject() == &o) return &p;
        return nullptr;
    }

    test::TestEngine engine;
    Scene* scene = nullptr;
    GameObject* car = nullptr;
    Minimap* map = nullptr;
};

TEST_F(MinimapTest, MarkersArePlacedAroundTheTargetAndTurnWithIt) {
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->mapTarget.get(), car);
    EXPECT_EQ(map->compassTarget.get(), car);
    GameObject& east = Place("East", {80, 0, 0}, Color(1, 0, 0, 1));
    GameObject& south = Place("South", {0, 0, -80}, Color(0, 0, 1, 1));
    GameObject& far = Place("Far", {0, 0, 500}, Color::white());
    GameObject& goal = Place("Goal", {-1000, 0, 0}, Color::white(), true);

    struct Heading {
        float yaw;
        Vector2 east, south;
        float compass;
    };
    // Heading up: facing east puts the east marker straight ahead, the south one on the right.
    for (auto h : {Heading{0, {0.5f, 0}, {0, -0.5f}, 0}, Heading{90, {0, 0.5f}, {0.5f, 0}, 90},
                   Heading{180, {-0.5f, 0}, {0, 0.5f}, 180}}) {
        SCOPED_TRACE(h.yaw);
        car->transform().setEulerAngles({0, h.yaw, 0});
        engine->Step();
        const auto* e = Find(east);
        const auto* s = Find(south);
        ASSERT_TRUE(e && s);
        EXPECT_NEAR(e->position.x, h.east.x, 1e-4f);
        EXPECT_NEAR(e->position.y, h.east.y, 1e-4f);
        EXPECT_NEAR(s->position.x, h.south.x, 1e-4f);
        EXPECT_NEAR(s->position.y, h.south.y, 1e-4f);
        // The icon widget sits there on the panel, in the marker's colour.
        auto* rt = e->icon->get<RectTransform>();
        EXPECT_NEAR(rt->anchoredPosition.x, h.east.x * 100, 0.01f);
        EXPECT_NEAR(rt->anchoredPosition.y, h.east.y * 100, 0.01f);
        EXPECT_EQ(e->icon->get<Image>()->color, Color(1, 0, 0, 1));
        EXPECT_TRUE(e->icon->activeInHierarchy());
        EXPECT_NEAR(std::fmod(map->compass->transform().localEulerAngles().z + 360, 360), h.compass, 0.01f);
        // Beyond the rim: hidden, unless the marker keeps to the edge.
        EXPECT_EQ(Find(far), nullptr);
        const auto* g = Find(goal);
        ASSERT_NE(g, nullptr);
        EXPECT_NEAR(std::hypot(g->position.x, g->position.y), 1.f, 1e-4f);
    }
}

TEST_F(MinimapTest, HiddenAndRemovedMarkersLeaveTheMap) {
    GameObject& a = Place("A", {10, 0, 10}, Color::white());
    GameObject& b = Place("B", {-10, 0, 10}, Color::white());
    GameObject& c = Place("C", {0, 0, 30}, Color::white());
    engine->Step();
    EXPECT_EQ(map->placed().size(), 3u);

    a.SetActive(false);
    Minimap::RemoveIcon(b);
    engine->Step();
    ASSERT_EQ(map->placed().size(), 1u);
    EXPECT_EQ(&map->placed()[0].marker->gameObject(), &c);
    // The unused icon widgets are hidden, not left where they were.
    int shown = 0;
    for (size_t i = 0; i < map->panel->gameObject().childCount(); ++i)
        if (map->panel->gameObject().child(i).name().rfind("Icon", 0) == 0)
            shown += map->panel->gameObject().child(i).activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);

    a.SetActive(true);
    Destroy(c);
    engine->StepFrames(2);
    ASSERT_EQ(map->placed().size(), 1u);
    EXPECT_EQ(&map->placed()[0].marker->gameObject(), &a);
}

}  // namespace

namespace {

// Whether the lanes' picture is painted at a map position (-1..1 both ways).
bool Painted(const Minimap& map, Vector2 at) {
    const auto* img = map.roadLayer.get();
    if (!img || !img->sprite || !img->sprite->texture) return false;
    const Texture& tex = *img->sprite->texture;
    int x = static_cast<int>((at.x + 1) * 0.5f * tex.width()),
        y = static_cast<int>((at.y + 1) * 0.5f * tex.height());
    return tex.GetPixel32(x, y).a > 0;
}

TEST_F(MinimapTest, LanesAreDrawnAroundTheTargetWhereItsMarkersSitAndOnlyRedrawnWhenItMoves) {
    auto& layer = map->gameObject().add("Roads");
    layer.add<RectTransform>();
    map->roadLayer = layer.add<Image>();
    // A street 40 m north of the car, running east-west, and one far away.
    map->roads = {{{-100, 0, 40}, {100, 0, 40}}, {{5000, 0, 5000}, {5100, 0, 5000}}};
    GameObject& onStreet = Place("OnStreet", {0, 0, 40}, Color::white());
    struct Heading {
        float yaw;
        Vector2 street, away;  // a point on the street and the mirror point, on the map
    };
    for (auto h : {Heading{0, {0, 0.25f}, {0, -0.25f}}, Heading{180, {0, -0.25f}, {0, 0.25f}},
                   Heading{90, {-0.25f, 0}, {0.25f, 0}}}) {
        SCOPED_TRACE(h.yaw);
        car->transform().setEulerAngles({0, h.yaw, 0});
        engine->Step();
        const auto* marker = Find(onStreet);
        ASSERT_NE(marker, nullptr);
        EXPECT_NEAR(marker->position.x, h.street.x, 1e-3f);
        EXPECT_NEAR(marker->position.y, h.street.y, 1e-3f);
        EXPECT_TRUE(Painted(*map, h.street));
        EXPECT_FALSE(Painted(*map, h.away));
        EXPECT_FALSE(Painted(*map, {0, 0}));
    }
    // Standing still, nothing is drawn again; a few metres on, it is, with the street nearer.
    int draws = map->roadDraws();
    engine->Step();
    engine->Step();
    EXPECT_EQ(map->roadDraws(), draws);
    car->transform().setEulerAngles({0, 0, 0});
    car->transform().setPosition({0, 0, 20});
    engine->Step();
    EXPECT_GT(map->roadDraws(), draws);
    EXPECT_TRUE(Painted(*map, {0, 0.125f}));
    EXPECT_FALSE(Painted(*map, {0, 0.25f}));
}

}  // namespace
