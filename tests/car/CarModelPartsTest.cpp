#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "car/CarModelParts.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// The small helpers that ride on the car models, each on a prefab of its own.
class CarModelPartsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneManager::Register("CarModelPartsTest", [](Scene& s) { s.add("Floor"); });
        SceneManager::LoadScene("CarModelPartsTest");
        engine->Step();
    }
    // Returns the very material put on the renderer, so a shader swapped on the shared material is
    // visible through the caller's pointer.
    static MaterialPtr Paint(GameObject& o, const char* shader = "Standard") {
        auto m = std::make_shared<Material>(shader, "Paint");
        o.add<MeshRenderer>().sharedMaterials = {m};
        return m;
    }
    test::TestEngine engine;
};

// Ids 0 to 3 each select a paint shader. The cases 4 and -1 lie just outside that range on either
// side and must leave the material's Standard shader alone.
TEST_F(CarModelPartsTest, MaterialFixShaderPicksThePaintShaderById) {
    struct Case {
        int id;
        const char* shader;
    };
    for (auto c : {Case{0, "Beffio/Car Paint Opaque (Simplified)"}, Case{1, "Beffio/Car Paint Opaque"},
                   Case{2, "Beffio/Car Paint Transparent (Simplified)"},
                   Case{3, "Beffio/Car Paint Transparent"}, Case{4, "Standard"}, Case{-1, "Standard"}}) {
        SCOPED_TRACE(c.id);
        MaterialPtr paint;
        // The id is part of the prefab name, so each case registers a prefab of its own instead of
        // reusing the previous one.
        auto prefab = Resources::RegisterPrefab("Test/Fix" + std::to_string(c.id), [&](GameObject& root) {
            paint = Paint(root);
            root.add<MaterialFixShader>().shaderId = c.id;
        });
        Resources::Instantiate(*prefab);
        ASSERT_TRUE(paint);
        EXPECT_EQ(paint->shader, c.shader);
    }
}

TEST_F(CarModelPartsTest, EffectsShaderFixReachesEveryParticleRendererBelowIt) {
    MaterialPtr own, nested, plain;
    auto prefab = Resources::RegisterPrefab("Test/Effects", [&](GameObject& root) {
        own = std::make_shared<Material>("Standard");
        root.add<ParticleSystemRenderer>().sharedMaterials = {own};
        GameObject& hidden = root.add("Flame");
        nested = std::make_shared<Material>("Standard");
        hidden.add<ParticleSystemRenderer>().sharedMaterials = {nested};
        // The child is switched off to prove that the fix also reaches inactive objects below it.
        hidden.SetActive(false);
        plain = Paint(root.add("Pipe"));
        root.add<EffectsShaderFix>();
    });
    Resources::Instantiate(*prefab);
    EXPECT_EQ(own->shader, "EGA/Particles/FireSphere");
    EXPECT_EQ(nested->shader, "EGA/Particles/FireSphere");
    EXPECT_EQ(plain->shader, "Standard") << "only particle renderers";
}

TEST_F(CarModelPartsTest, ScrollingSpringsAndReplacedCars) {
    // The scroll runs with the clock at half a unit a second unless told otherwise.
    auto prefab = Resources::RegisterPrefab("Test/Scroll", [](GameObject& root) {
        Paint(root);
        root.add<ScrollMaterials>();
    });
    GameObject& screen = Resources::Instantiate(*prefab);
    engine->StepSeconds(2);
    // The expected offset comes from the clock, not from the two seconds stepped, because the
    // setup steps count too. At a time of 2 the offset is about 1.
    float t = static_cast<float>(Time::time());
    Vector2 offset = screen.get<Renderer>()->material()->mainTextureOffset();
    EXPECT_NEAR(offset.x, t * 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(offset.y, 0);

    // A spring stretches to four times the distance to its target, along y only.
    Scene& scene = *SceneManager::GetActiveScene();
    GameObject& target = scene.add("Target");
    target.transform().setLocalPosition({0, -0.5f, 0});
    GameObject& spring = scene.add("Spring");
    // The target lies 0.5 below the spring, so y scale becomes 0.5 * 4 = 2 while x and z stay 1.
    spring.add<SuspentionCars>().targetPoint = target;
    engine->Step();
    EXPECT_EQ(spring.transform().localScale(), (Vector3{1, 2, 1}));

    // Copies stand where the originals stand and carry the replacement's name; originals stay.
    auto car = Resources::RegisterPrefab("Test/NewCar", [](GameObject&) {});
    // The name is set on the prefab itself, which lets the copies be told apart from the other
    // roots in the scene.
    car->name = "NewCar";
    GameObject& a = scene.add("OldA");
    a.transform().setLocalPosition({3, 0, 1});
    GameObject& b = scene.add("OldB");
    b.transform().setLocalPosition({-2, 0, 5});
    auto& replacer = scene.add("Replacer").add<CarReplacer>();
    replacer.allModels = {a, b};
    replacer.replaceWith = car;
    engine->Step();
    // Each copy must stand on one of the two originals. The count of two shows that neither was
    // skipped nor copied twice in that step.
    int copies = 0;
    for (auto& o : scene.roots())
        if (o->name() == "NewCar") {
            ++copies;
            Vector3 p = o->transform().position();
            EXPECT_TRUE(p == a.transform().position() || p == b.transform().position());
        }
    EXPECT_EQ(copies, 2);
    EXPECT_FALSE(a.destroyed() || b.destroyed());
}

}  // namespace
