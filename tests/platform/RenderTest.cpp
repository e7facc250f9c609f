#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

using test::LogCapture;

// --- materials ---------------------------------------------------------------------------

TEST(MaterialTest, PropertiesByNameWithDefaults) {
    // Nothing is set yet, so every getter must return its fallback instead of failing: black, 0, a
    // null texture and a scale of one.
    Material m("Beffio/Car Paint Opaque", "Body");
    EXPECT_FALSE(m.HasProperty("_BaseColor"));
    EXPECT_EQ(m.GetColor("_BaseColor"), Color::black());
    EXPECT_EQ(m.GetFloat("_ReflectionStrength"), 0);
    EXPECT_EQ(m.GetTexture("_DiffuseMap"), nullptr);
    EXPECT_EQ(m.GetTextureScale("_MainTex"), (Vector2{1, 1}));

    // Kept in locals because the later comparisons are between shared pointers: the getters must
    // return these very objects, not equal copies.
    auto wrap = std::make_shared<Texture>(4, 4);
    auto cube = Cubemap::Solid(2, {10, 20, 30, 255});
    m.SetColor("_BaseColor", Color::red());
    m.SetTexture("_DiffuseMap", wrap);
    m.SetCubemap("_ReflectionMap", cube);
    m.SetFloat("_ReflectionStrength", 0.7f);
    // Setting the offset alone must make _MainTex count as present in the loop below, although no
    // texture was put there.
    m.setMainTextureOffset({0.25f, 0});
    for (const char* p : {"_BaseColor", "_DiffuseMap", "_ReflectionMap", "_ReflectionStrength", "_MainTex"})
        EXPECT_TRUE(m.HasProperty(p)) << p;
    // color() takes no name and must read what was stored under _BaseColor.
    EXPECT_EQ(m.color(), Color::red());
    EXPECT_EQ(m.GetTexture("_DiffuseMap"), wrap);
    EXPECT_EQ(m.GetCubemap("_ReflectionMap"), cube);
    EXPECT_EQ(m.mainTextureOffset(), (Vector2{0.25f, 0}));
}

TEST(MaterialTest, CopiesAreIndependentAndCopyingPropertiesKeepsIdentity) {
    Material body("Paint", "Body_0");
    body.SetColor("_BaseColor", Color::blue());
    body.EnableKeyword("_NORMALMAP");
    // The copy needs property storage of its own: turning it green must leave the source blue.
    Material copy = body;
    copy.SetColor("_BaseColor", Color::green());
    EXPECT_EQ(body.GetColor("_BaseColor"), Color::blue());

    Material part("Other", "Bumper");
    // _Glow exists only on the target, which lets the test tell replacing from merging. Shader and
    // name are not properties and must survive the copy.
    part.SetFloat("_Glow", 1);
    part.CopyPropertiesFromMaterial(body);
    EXPECT_EQ(part.GetColor("_BaseColor"), Color::blue());
    EXPECT_TRUE(part.IsKeywordEnabled("_NORMALMAP"));
    EXPECT_FALSE(part.HasProperty("_Glow"));  // everything is replaced
    EXPECT_EQ(part.shader, "Other");
    EXPECT_EQ(part.name, "Bumper");
}

TEST(MaterialTest, InternedIdsAndNamesAddressTheSameProperties) {
    PropertyId base = Shader::PropertyToID("_BaseColor");
    EXPECT_EQ(Shader::PropertyToID("_BaseColor"), base);
    EXPECT_EQ(base.name(), "_BaseColor");
    EXPECT_NE(Shader::PropertyToID("_DiffuseColor"), base);
    // Asking about a name never used does not add it.
    EXPECT_FALSE(Shader::FindPropertyID("_NeverSetAnywhere").valid());
    Material m("Paint");
    // The string lookup must not intern the name, or the FindPropertyID call after it would return
    // a valid id.
    EXPECT_FALSE(m.HasProperty("_NeverSetAnywhere"));
    EXPECT_FALSE(Shader::FindPropertyID("_NeverSetAnywhere").valid());

    // Written through the id and read by name, then the other way round, to show that both reach
    // one store.
    m.SetColor(base, Color::red());
    EXPECT_EQ(m.GetColor("_BaseColor"), Color::red());
    m.SetFloat("_ReflectionStrength", 0.5f);
    EXPECT_FLOAT_EQ(m.GetFloat(Shader::FindPropertyID("_ReflectionStrength")), 0.5f);
    m.SetColor(PropertyId(), Color::blue());  // the invalid id sets nothing
    EXPECT_EQ(m.ColorNames(), (std::vector<std::string>{"_BaseColor"}));
    // _AColor is set after _BaseColor, so a list in insertion order would put it last.
    m.SetColor("_AColor", Color::white());
    EXPECT_EQ(m.ColorNames(), (std::vector<std::string>{"_AColor", "_BaseColor"})) << "listed in name order";
}

TEST(MaterialTest, VersionMovesOnEveryChangeNotOnReads) {
    Material m("Paint");
    // All cases act on the same material in turn, so each version is compared with the one read
    // just before the change, not with a fixed number.
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"colour", [&] { m.SetColor("_BaseColor", Color::red()); }},
        {"float", [&] { m.SetFloat("_Glow", 1); }},
        {"texture", [&] { m.SetTexture("_MainTex", std::make_shared<Texture>(2, 2)); }},
        {"offset",
         [&] {
             m.SetTextureOffset("_MainTex", {0.5f, 0});
         }},
        {"keyword", [&] { m.EnableKeyword("_NORMALMAP"); }},
        {"copy", [&] { m.CopyPropertiesFromMaterial(Material("Other")); }},
    };
    for (const Case& c : cases) {
        uint64_t before = m.version();
        c.change();
        // Only growth is required, so a change may raise the counter by more than one.
        EXPECT_GT(m.version(), before) << c.what;
    }
    uint64_t v = m.version();
    (void)m.GetColor("_BaseColor");
    (void)m.HasProperty("_Glow");
    // Disabling a keyword that is not enabled changes nothing, so it must leave the version alone
    // just as the two reads do.
    m.DisableKeyword("_NotThere");
    EXPECT_EQ(m.version(), v);
}

TEST(MeshTest, VersionMovesWhenTheShapeIsRecalculatedOrMarked) {
    auto box = Mesh::Box();
    uint64_t v = box->version();
    // The vertex is written straight into the public vector, so MarkChanged has to be called to
    // move the version. The recalculating methods below must move it themselves.
    box->vertices[0] = {9, 9, 9};
    box->MarkChanged();
    EXPECT_GT(box->version(), v);
    v = box->version();
    box->RecalculateBounds();
    EXPECT_GT(box->version(), v);
    v = box->version();
    box->RecalculateNormals();
    EXPECT_GT(box->version(), v);
}

TEST(RendererTest, MaterialsBecomePerRendererCopiesOnFirstUse) {
    auto rimPaint = std::make_shared<Material>("Paint", "Rim");
    rimPaint->SetColor("_DiffuseColor", Color::white());
    auto tyre = std::make_shared<Material>("Rubber", "Tyre");

    GameObject fl("FL"), fr("FR");
    auto& a = fl.add<MeshRenderer>();
    auto& b = fr.add<MeshRenderer>();
    a.sharedMaterials = {rimPaint, tyre};
    b.sharedMaterials = {rimPaint, tyre};

    // Through the shared material every wheel changes (the garage's way).
    a.sharedMaterial()->SetColor("_DiffuseColor", Color::red());
    EXPECT_EQ(b.sharedMaterial()->GetColor("_DiffuseColor"), Color::red());

    // Through material() only this wheel changes (the city's way).
    MaterialPtr own = a.material();
    // Fatal, because if own were the shared material, the green written below would reach both
    // wheels.
    ASSERT_NE(own, rimPaint);
    EXPECT_EQ(own->name, "Rim (Instance)");
    EXPECT_EQ(own->GetColor("_DiffuseColor"), Color::red());  // starts as a copy
    own->SetColor("_DiffuseColor", Color::green());
    EXPECT_EQ(rimPaint->GetColor("_DiffuseColor"), Color::red());
    // This call makes b's own copy, taken from the shared material after a's copy turned green, so
    // it must still start red.
    EXPECT_EQ(b.material()->GetColor("_DiffuseColor"), Color::red());

    // Asking again gives the same copy, and the slots now hold the copies.
    EXPECT_EQ(a.material(), own);
    EXPECT_EQ(a.sharedMaterial(), own);
    // Only slot 0 was asked for, yet slot 1 must count as copied too: one material() call converts
    // the whole list.
    EXPECT_TRUE(a.HasOwnCopy(0) && a.HasOwnCopy(1));
    EXPECT_NE(a.materials()[1], tyre);

    // A new shared material in the slot is shared until asked for again.
    a.setSharedMaterial(rimPaint);
    // The own-copy mark must be cleared with the replacement. If it stayed, material() would hand
    // out rimPaint itself and edits would leak into the shared material.
    EXPECT_FALSE(a.HasOwnCopy(0));
    EXPECT_NE(a.material(), rimPaint);
    EXPECT_NE(a.material(), own);
}

TEST(RendererTest, EmptySlotsStayEmpty) {
    GameObject o("Glass");
    auto& r = o.add<MeshRenderer>();
    // Two ways of having no material are covered, no slot at all and a slot holding null. Both
    // must give null, not a new instance.
    EXPECT_EQ(r.material(), nullptr);
    r.sharedMaterials = {nullptr};
    EXPECT_EQ(r.material(), nullptr);
}

// --- meshes and textures -----------------------------------------------------------------

TEST(MeshTest, HelperShapesAreClosedOutwardAndBounded) {
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        // Full extents, not half: a cylinder of radius 0.35 is 0.7 across in x and z, and a sphere
        // of radius 1.5 measures 3 on each axis.
        Vector3 size;
    };
    const std::vector<Case> cases = {
        {"box", Mesh::Box({2, 1, 4}), {2, 1, 4}},
        {"cylinder", Mesh::Cylinder(0.35f, 0.25f, 16), {0.7f, 0.25f, 0.7f}},
        {"sphere", Mesh::Sphere(1.5f, 20, 10), {3, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& m = *c.mesh;
        // Fatal, since the loop below indexes vertices through the triangle list and could read
        // out of range on an invalid mesh.
        ASSERT_TRUE(m.IsValid());
        ASSERT_FALSE(m.triangles.empty());
        EXPECT_NEAR(m.bounds.size.x, c.size.x, 1e-4f);
        EXPECT_NEAR(m.bounds.size.y, c.size.y, 1e-4f);
        EXPECT_NEAR(m.bounds.size.z, c.size.z, 1e-4f);
        EXPECT_NEAR(m.bounds.center.magnitude(), 0, 1e-4f);
        for (size_t i = 0; i < m.triangles.size(); i += 3) {
            Vector3 a = m.vertices[m.triangles[i]], b = m.vertices[m.triangles[i + 1]],
                    d = m.vertices[m.triangles[i + 2]];
            // Corner order decides which way this cross product points, and its length is twice
            // the triangle's area, so a length near zero means a collapsed face.
            Vector3 n = Vector3::Cross(b - a, d - a);
            ASSERT_GT(n.magnitude(), 1e-7f) << "degenerate triangle " << i / 3;
            // Convex and centred: every face looks away from the centre.
            EXPECT_GT(Vector3::Dot(n, (a + b + d) / 3), 0) << "triangle " << i / 3;
        }
        for (auto& n : m.normals) EXPECT_NEAR(n.magnitude(), 1, 1e-4f);
    }
}

TEST(MeshTest, QuadFacesBackwardsAndValidationCatchesBadIndices) {
    auto q = Mesh::Quad(2, 1);
    ASSERT_TRUE(q->IsValid());
    // Crossing the two edges from the first corner, in index order, gives the facing; a negative z
    // means the quad looks towards -z.
    Vector3 n = Vector3::Cross(q->vertices[q->triangles[1]] - q->vertices[q->triangles[0]],
                               q->vertices[q->triangles[2]] - q->vertices[q->triangles[0]]);
    EXPECT_LT(n.z, 0);

    // bad is reset from the valid quad before each fault, so every check fails for one reason
    // only.
    Mesh bad = *q;
    bad.triangles.push_back(0);  // not a multiple of three
    EXPECT_FALSE(bad.IsValid());
    bad = *q;
    bad.triangles[0] = 99;
    EXPECT_FALSE(bad.IsValid());
    bad = *q;
    // Read as start and count, the second entry needs 3 + 6 = 9 indices.
    bad.subMeshes = {{0, 3}, {3, 6}};  // the second runs past the end
    EXPECT_FALSE(bad.IsValid());
}

TEST(MeshTest, RecalculatedNormalsMatchTheBox) {
    auto box = Mesh::Box();
    // This has to be a copy, because RecalculateNormals overwrites the vector it is compared with.
    auto expected = box->normals;
    box->RecalculateNormals();
    ASSERT_EQ(box->normals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR((box->normals[i] - expected[i]).magnitude(), 0, 1e-5f);
}

TEST(TextureTest, PixelsClampOnReadAndIgnoreOutsideWrites) {
    // Valid coordinates are x 0 to 2 and y 0 to 1, so (2, 1) is the far corner that a read at (9,
    // 9) clamps to.
    Texture t(3, 2, {0, 0, 0, 255});
    uint64_t v0 = t.version();
    t.SetPixel(2, 1, Color::red());
    EXPECT_GT(t.version(), v0);
    EXPECT_EQ(t.GetPixel32(2, 1), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(t.GetPixel32(9, 9), (Color32{255, 0, 0, 255}));  // clamped to the corner
    // These are one step outside on either side. If writes clamped as reads do, green would land
    // in columns 0 and 2 and the scan below would find it.
    t.SetPixel(-1, 0, Color::green());
    t.SetPixel(3, 0, Color::green());
    for (auto p : t.pixels()) EXPECT_NE(p, (Color32{0, 255, 0, 255}));
    // An empty texture has no edge pixel to clamp to, so the read must give transparent black.
    Texture empty;
    EXPECT_EQ(empty.GetPixel32(0, 0), (Color32{0, 0, 0, 0}));
}

TEST(RendererTest, BoundsFollowTheTransform) {
    GameObject car("Car");
    car.transform().setLocalPosition({10, 0, 0});
    GameObject& body = car.add("Body_0");
    body.transform().setLocalScale({2, 2, 2});
    auto& r = body.add<MeshRenderer>();
    r.mesh = Mesh::Box({1, 1, 3});
    // The parent moves the centre to x = 10, and the child's scale of 2 turns the 1 x 1 x 3 box
    // into 2 x 2 x 6.
    Bounds b = r.bounds();
    EXPECT_NEAR(b.center.x, 10, 1e-4f);
    EXPECT_NEAR(b.size.x, 2, 1e-4f);
    EXPECT_NEAR(b.size.z, 6, 1e-4f);

    Bounds both = b;
    // In x the body spans 9 to 11 and the added box -0.5 to 0.5, so the union runs from -0.5 to
    // 11.
    both.Encapsulate(Bounds{{0, 0, 0}, {1, 1, 1}});
    EXPECT_NEAR(both.min().x, -0.5f, 1e-4f);
    EXPECT_NEAR(both.max().x, 11, 1e-4f);
}

// --- scene-wide pieces -------------------------------------------------------------------

TEST(CameraTest, MainIsTheFirstEnabledTaggedCamera) {
    test::TestEngine engine;
    // Three of the four cameras are ruled out, each for its own reason: Minimap has no tag,
    // Hidden's object is inactive and Off's component is disabled.
    SceneManager::Register("Cams", [](Scene& s) {
        s.add("Minimap").add<Camera>();
        auto& hidden = s.add("Hidden");
        hidden.setTag("MainCamera");
        hidden.add<Camera>();
        hidden.SetActive(false);
        auto& off = s.add("Off");
        off.setTag("MainCamera");
        off.add<Camera>().setEnabled(false);
        auto& main = s.add("Main Camera");
        main.setTag("MainCamera");
        main.add<Camera>().depth = -1;
    });
    SceneManager::LoadScene("Cams");
    engine->Step();
    Camera* m = Camera::main();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->object().name(), "Main Camera");
    auto all = Camera::allCameras();
    // Minimap and Main Camera remain: the list takes enabled cameras whether they are tagged or
    // not.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], m);  // lowest depth draws first

    Destroy(m->object());
    engine->Step();
    // The tagged cameras still left are inactive or disabled, so the result must be null rather
    // than a fallback to the untagged Minimap.
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST(ParticleTest, PlayStopAndFinish) {
    test::TestEngine engine;
    SceneManager::Register("Smoke", [](Scene& s) {
        auto& fx = s.add("Smoker").add<ParticleSystem>();
        fx.main.playOnAwake = false;
        fx.main.loop = false;
        // Emission lasts 0.5 s and a particle lives 0.5 s, so all are gone about 1 s after the
        // start, well within the 2.25 s stepped below.
        fx.main.duration = 0.5f;
        fx.main.startLifetime = 0.5f;
        // loop stays at its default here, and the later checks rely on that default being on.
        auto& spark = fx.object().add("Spark").add<ParticleSystem>();
        spark.main.playOnAwake = false;
    });
    SceneManager::LoadScene("Smoke");
    engine->Step();
    auto* fx = SceneManager::GetActiveScene()->find("Smoker")->get<ParticleSystem>();
    auto* spark = SceneManager::GetActiveScene()->find("Smoker/Spark")->get<ParticleSystem>();
    ASSERT_TRUE(fx && spark);
    EXPECT_TRUE(fx->isStopped());

    fx->Play();
    EXPECT_TRUE(fx->isPlaying());
    EXPECT_TRUE(spark->isPlaying());  // children follow
    // Passing false limits the call to this system; without it, Play and Stop reach the children
    // as well.
    fx->Pause(false);
    EXPECT_TRUE(fx->isPaused());
    EXPECT_TRUE(spark->isPlaying());
    fx->Play(false);
    engine->StepSeconds(0.25);
    EXPECT_GT(fx->particleCount(), 0);
    engine->StepSeconds(2);  // emission ends after its duration, then the particles die
    EXPECT_FALSE(fx->isPlaying());
    EXPECT_TRUE(fx->isStopped());
    EXPECT_TRUE(spark->isPlaying());  // a looping child goes on
    // fx has finished by itself already, yet Stop must still pass down and end the child's
    // emission.
    fx->Stop();
    EXPECT_FALSE(spark->isEmitting());
}

TEST(ScreenCaptureTest, WithoutARendererNothingIsWritten) {
    LogCapture warnings(LogType::Warning);
    auto dir = test::MakeTempDir("capture");
    std::string path = dir + "/KavrelScreen1000.png";
    // An empty function means no backend. Setting it here keeps a backend installed elsewhere in
    // the process from changing the result.
    ScreenCapture::SetBackend({});
    EXPECT_FALSE(ScreenCapture::CaptureScreenshot(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_NE(warnings.lines[0].find("no renderer"), std::string::npos);
    EXPECT_NE(warnings.lines[0].find(path), std::string::npos);

    std::string asked;
    // The backend holds a reference to the local string, so it must be cleared before this test
    // returns, as the last SetBackend call does.
    ScreenCapture::SetBackend([&](const std::string& p, int) {
        asked = p;
        return true;
    });
    EXPECT_TRUE(ScreenCapture::CaptureScreenshot(path));
    EXPECT_EQ(asked, path);
    ScreenCapture::SetBackend({});
    std::filesystem::remove_all(dir);
}

TEST(QualityTest, LevelsAreClampedWithAWarning) {
    LogCapture warnings(LogType::Warning);
    QualitySettings::SetQualityLevel(1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_TRUE(warnings.lines.empty());
    // Too high a level becomes the last index and a negative one becomes 0. Each adds one warning,
    // which makes the two counted at the end.
    QualitySettings::SetQualityLevel(42);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), static_cast<int>(QualitySettings::names().size()) - 1);
    QualitySettings::SetQualityLevel(-1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(warnings.lines.size(), 2u);
}

}  // namespace
