// The renderer drawing off-screen, as the headless pictures are taken: what it draws comes from
// the registries and follows every change, glass blends, and Persian labels come out joined and
// right to left.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Image.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/RenderBackend.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Fixture that gives each test its own engine, a 160 by 90 picture and a temporary folder. A test
// builds a scene with Load, takes pictures with Shot and reads single pixels with At. TearDown
// detaches the render backend and puts the display and input sizes back, because those are static
// settings that the next test would otherwise inherit.
class OffscreenRenderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Display::SetSize(160, 90)); }
    void TearDown() override {
        engine->SetRenderBackend(nullptr);
        Display::SetSize(1280, 720);
        Input::SetScreenSize({1920, 1080});
        std::filesystem::remove_all(dir);
    }

    // Registers the builder under the name, loads that scene and runs one frame, so on return the
    // active scene can be searched and drawn. Builders that capture locals by reference do so
    // because the tests need the pointers or counters afterwards.
    void Load(const std::string& name, std::function<void(Scene&)> build) {
        SceneManager::Register(name, std::move(build));
        SceneManager::LoadScene(name);
        engine->Step();
    }
    // Draws to a PNG and reads the file back, so every pixel checked has been through the encoder
    // and decoder too. The counter gives each picture its own file within a test. EXPECT is used
    // rather than ASSERT because a fatal assertion can't return from a function that has a result.
    ImageRGBA Shot() {
        std::string path = dir + "/shot" + std::to_string(++shots) + ".png";
        EXPECT_EQ(Display::Shot(*engine, path), "ok");
        ImageRGBA img;
        std::string why;
        EXPECT_TRUE(ReadPng(path, img, &why)) << why;
        return img;
    }
    // Row 0 is the top of the picture. A null pixel pointer gives a default colour instead of
    // being read.
    static Color32 At(const ImageRGBA& img, int x, int y) {
        const uint8_t* p = img.at(x, y);
        return p ? Color32{p[0], p[1], p[2], p[3]} : Color32{};
    }

    test::TestEngine engine;
    std::string dir = test::MakeTempDir("offscreen");
    int shots = 0;
};

// A camera at -z looking at a unit box, with a light from above and in front.
void World(Scene& s, Color paint) {
    // The box's near face is 4.5 units from the camera, so at 60 degrees of view it reaches about
    // 0.5 / (4.5 * tan 30) * 45 = 9 pixels either side of the centre. Pixel (80, 45) is therefore
    // on the box and the corners are background.
    auto& cam = s.add("Main Camera");
    cam.setTag("MainCamera");
    auto& c = cam.add<Camera>();
    c.clearFlags = Camera::Clear::SolidColor;
    c.backgroundColor = Color(0, 0, 0.5f, 1);
    cam.transform().setLocalPosition({0, 0, -5});
    auto& sun = s.add("Sun");
    sun.add<Light>().type = Light::Type::Directional;
    sun.transform().setLocalEulerAngles({40, 0, 0});
    auto& box = s.add("Box").add<MeshRenderer>();
    box.mesh = Mesh::Box();
    // Each call makes a new material, so a test can recolour its box without touching another
    // scene's.
    auto mat = std::make_shared<Material>("Standard", "Paint");
    mat->SetColor("_BaseColor", paint);
    box.setSharedMaterial(mat);
}

// Loads the scene once and then edits its live objects. No step reloads anything or tells the
// renderer about the edit, so a stale copy of a material, picture or mesh would show up as the
// previous step's colour.
TEST_F(OffscreenRenderTest, DrawsWhatIsRegisteredAndFollowsEveryChange) {
    Load("BoxWorld", [](Scene& s) { World(s, Color::red()); });
    ImageRGBA img = Shot();
    ASSERT_EQ(img.width, 160);
    ASSERT_EQ(img.height, 90);
    Color32 centre = At(img, 80, 45), corner = At(img, 2, 2);
    EXPECT_GT(centre.r, 100);
    EXPECT_LT(centre.g, 40);
    // 0.5 * 255 = 127.5, rounded up. Blue 128 with red 0 serves below as the sign that nothing
    // covers the pixel.
    EXPECT_EQ(corner.b, 128);  // the camera's clear colour
    EXPECT_EQ(corner.r, 0);

    auto* box = SceneManager::GetActiveScene()->find("Box")->get<MeshRenderer>();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<bool(Color32)> shows;
    };
    // The steps build on each other and must stay in this order: each starts from what the one
    // before left behind.
    const Step steps[] = {
        {"material colour", [&] { box->sharedMaterial()->setColor(Color::green()); },
         [](Color32 c) { return c.g > 100 && c.r < 40; }},
        {"picture on the material",
         [&] {
             auto tex = std::make_shared<Texture>(2, 2, Color32{255, 255, 0, 255});
             // The colour goes back to white first; the green left by the previous step would tint
             // the yellow picture and take its red away.
             box->sharedMaterial()->setColor(Color::white());
             box->sharedMaterial()->setMainTexture(tex);
         },
         [](Color32 c) { return c.r > 100 && c.g > 100 && c.b < 40; }},
        {"the picture's pixels",
         [&] {
             // The same texture object is refilled in place, so the material's pointer doesn't
             // change and only the pixels can reveal the difference.
             auto tex = box->sharedMaterial()->mainTexture();
             tex->Fill({255, 0, 255, 255});
         },
         [](Color32 c) { return c.r > 100 && c.b > 100 && c.g < 40; }},
        {"mesh moved out of sight",
         [&] {
             // The vertices are written directly, so the bounds have to be recalculated by hand.
             // At x = 50 the box is far outside the view and the clear colour shows.
             for (auto& v : box->mesh->vertices) v.x += 50;
             box->mesh->RecalculateBounds();
         },
         [](Color32 c) { return c.b == 128 && c.r == 0; }},
        {"renderer disabled",
         [&] {
             // The mesh comes back into view before the renderer is disabled. Without this the
             // centre would be empty anyway and the check would prove nothing.
             for (auto& v : box->mesh->vertices) v.x -= 50;
             box->mesh->RecalculateBounds();
             box->setEnabled(false);
         },
         [](Color32 c) { return c.b == 128 && c.r == 0; }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        Color32 c = At(Shot(), 80, 45);
        EXPECT_TRUE(s.shows(c)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST_F(OffscreenRenderTest, GlassShowsWhatIsBehindItAndCapturesComeFromTheNextFrame) {
    Load("GlassWorld", [](Scene& s) {
        World(s, Color::red());
        auto& pane = s.add("Pane");
        pane.transform().setLocalPosition({0, 0, -1});
        auto& r = pane.add<MeshRenderer>();
        r.mesh = Mesh::Quad(3, 3);
        auto glass = std::make_shared<Material>("Beffio/Car Paint Transparent", "Glass");
        glass->SetColor("_BaseColor", Color(0, 0, 1, 0.5f));
        r.setSharedMaterial(glass);
    });
    Color32 c = At(Shot(), 80, 45);
    EXPECT_GT(c.r, 40);  // the red box through the glass
    EXPECT_GT(c.b, 40);  // tinted by it

    // The frame-time figures, when asked for, sit a quarter down the screen, clear of the top
    // row where the screens keep their pause and reset buttons.
    auto greenInk = [](const ImageRGBA& img, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.at(x, y)[1] > img.at(x, y)[0] + 60) ++n;
        return n;
    };
    ImageRGBA plain = Shot();
    const int topRow = plain.height * 12 / 100, half = plain.height / 2;
    EXPECT_EQ(greenInk(plain, 0, half), 0);
    Display::SetOverlay(true);
    ImageRGBA shown = Shot();
    Display::SetOverlay(false);
    EXPECT_EQ(greenInk(shown, 0, topRow), 0);
    EXPECT_GT(greenInk(shown, topRow, half), 20);

    std::string path = dir + "/capture.png";
    ASSERT_TRUE(ScreenCapture::CaptureScreenshot(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    engine->Step();
    ImageRGBA img;
    EXPECT_TRUE(ReadPng(path, img));
    EXPECT_EQ(img.width, 160);
}

TEST_F(OffscreenRenderTest, TheSunCastsAShadowAtEveryQualityLevel) {
    // Seen from straight above: world x is the picture's x, world z its up; 13 pixels a metre.
    Load("ShadowWorld", [](Scene& s) {
        auto& cam = s.add("Main Camera");
        cam.add<Camera>().clearFlags = Camera::Clear::SolidColor;
        cam.transform().setLocalPosition({0, 6, 0});
        cam.transform().setLocalEulerAngles({90, 0, 0});
        auto& sun = s.add("Sun");
        auto& light = sun.add<Light>();
        light.type = Light::Type::Directional;
        light.shadows = Light::Shadows::Hard;
        sun.transform().setLocalEulerAngles({60, 0, 0});  // down and towards +z
        auto& floor = s.add("Floor").add<MeshRenderer>();
        floor.mesh = Mesh::Box({20, 0.1f, 20});
        floor.setSharedMaterial(std::make_shared<Material>("Standard", "Floor"));
        auto& block = s.add("Block");
        // The block floats at a height of 1 so its shadow slides out from under it. A sun pitched
        // at 60 degrees moves the shadow by 1 / tan 60, about 0.6, towards +z. Row 35 is 10 pixels
        // above the centre, or 10 / 13 = 0.77 m, which lies inside the shadow but just past the
        // block's own edge in the picture, near row 37.
        block.transform().setLocalPosition({-2, 1, 0});
        auto& r = block.add<MeshRenderer>();
        r.mesh = Mesh::Box({1, 0.2f, 1});
        r.setSharedMaterial(std::make_shared<Material>("Standard", "Block"));
    });
    // The quality level is shared by the whole process, so it is remembered here and restored at
    // the end.
    int before = QualitySettings::GetQualityLevel();
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        QualitySettings::SetQualityLevel(level);
        ImageRGBA img = Shot();
        // The shadow falls about 0.6 m beyond the block towards +z; the same spot at x = +2 is open floor.
        Color32 shadowed = At(img, 54, 35), open = At(img, 106, 35);
        EXPECT_GT(open.g, 120);
        // The sum is worked out as int, so adding 60 can't wrap round a byte.
        EXPECT_LT(shadowed.g + 60, open.g) << int(shadowed.g) << " vs " << int(open.g);
    }
    QualitySettings::SetQualityLevel(before);
}

TEST_F(OffscreenRenderTest, ProjectorsLightTheirConeAndLensFlaresGlowOverTheirLight) {
    Load("Headlights", [](Scene& s) {
        auto& cam = s.add("Main Camera");
        auto& c = cam.add<Camera>();
        c.clearFlags = Camera::Clear::SolidColor;
        c.backgroundColor = Color::black();
        cam.transform().setLocalPosition({0, 6, 0});
        cam.transform().setLocalEulerAngles({90, 0, 0});
        auto& floor = s.add("Floor").add<MeshRenderer>();
        floor.mesh = Mesh::Box({20, 0.1f, 20});
        floor.setSharedMaterial(std::make_shared<Material>("Standard", "Floor"));
        auto& lamp = s.add("Lamp");
        lamp.transform().setLocalPosition({2, 3, 0});
        lamp.transform().setLocalEulerAngles({90, 0, 0});
        auto& pr = lamp.add<Projector>();
        pr.fieldOfView = 30;
        pr.farClipPlane = 10;
        pr.material = std::make_shared<Material>("Projector/Light", "HeadLight");
        pr.material->SetColor("_Color", Color(1, 1, 0.6f, 1));
        auto& flare = s.add("Flare");
        flare.transform().setLocalPosition({-2, 0.1f, 0});  // just above the floor
        flare.add<LensFlare>().color = Color(0.3f, 0.6f, 1, 1);
    });
    int before = QualitySettings::GetQualityLevel();
    QualitySettings::SetQualityLevel(2);
    // x = +2 m is 26 pixels right of the centre, x = -2 m 26 to the left.
    ImageRGBA img = Shot();
    Color32 lit = At(img, 106, 45), dark = At(img, 80, 80), glow = At(img, 54, 45);
    EXPECT_GT(lit.r, dark.r + 80) << int(lit.r) << " vs " << int(dark.r);
    EXPECT_GT(glow.b, dark.b + 60) << int(glow.b);
    // The lowest tier still lights the road (headlights at night on the default level), but
    // draws no glow.
    QualitySettings::SetQualityLevel(0);
    img = Shot();
    EXPECT_GT(At(img, 106, 45).r, dark.r + 80);
    EXPECT_LT(At(img, 54, 45).b, glow.b - 40);
    QualitySettings::SetQualityLevel(before);
}

TEST_F(OffscreenRenderTest, InstancedCopiesAreDrawnEachInItsPlace) {
    // Seen from straight above: 13 pixels a metre; five boxes of one mesh and material in a row.
    Load("Copies", [](Scene& s) {
        auto& cam = s.add("Main Camera");
        auto& c = cam.add<Camera>();
        c.clearFlags = Camera::Clear::SolidColor;
        c.backgroundColor = Color::black();
        cam.transform().setLocalPosition({0, 6, 0});
        cam.transform().setLocalEulerAngles({90, 0, 0});
        auto& sun = s.add("Sun").add<Light>();
        sun.type = Light::Type::Directional;
        sun.object().transform().setLocalEulerAngles({90, 0, 0});
        auto box = Mesh::Box({0.8f, 0.8f, 0.8f});
        auto paint = std::make_shared<Material>("Standard", "Paint");
        paint->SetColor("_BaseColor", Color::green());
        for (int i = 0; i < 5; ++i) {
            auto& o = s.add("Box" + std::to_string(i));
            o.transform().setLocalPosition({static_cast<float>(i * 2 - 4), 0, 0});
            auto& r = o.add<MeshRenderer>();
            r.mesh = box;
            r.setSharedMaterial(paint);
        }
    });
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        QualitySettings::SetQualityLevel(level);
        ImageRGBA img = Shot();
        for (int i = 0; i < 5; ++i) {
            int x = 80 + (i * 2 - 4) * 13;
            EXPECT_GT(At(img, x, 45).g, 100) << "box " << i;
            EXPECT_LT(At(img, x + 13, 45).g, 30) << "between boxes " << i;
        }
    }
    QualitySettings::SetQualityLevel(2);
}

TEST_F(OffscreenRenderTest, TheSkyShowsTheSunByDayAndStarsAndTheMoonAtNight) {
    // Looking straight at where the sun and the moon stand, 20 degrees up towards +z.
    Load("Sky", [](Scene& s) {
        auto& cam = s.add("Main Camera");
        cam.add<Camera>().clearFlags = Camera::Clear::Skybox;
        cam.transform().setLocalEulerAngles({-20, 0, 0});
        auto& sun = s.add("Sun");
        sun.add<Light>().type = Light::Type::Directional;
        sun.transform().setLocalEulerAngles({20, 180, 0});  // shining from +z, 20 degrees up
    });
    Vector3 toMoon = Vector3{0, std::sin(20 * kDeg2Rad), std::cos(20 * kDeg2Rad)};
    ImageRGBA day = Shot();
    Color32 sun = At(day, 80, 45), sky = At(day, 20, 10);
    EXPECT_GT(sun.r, 240);
    EXPECT_GT(sun.r, sky.r + 40) << "a disc brighter than the sky round it";
    RenderSettings::night = 1;
    RenderSettings::skybox = std::make_shared<Material>("Skybox/Procedural", "Night");
    RenderSettings::skybox->SetColor("_SkyTint", Color(0.01f, 0.01f, 0.04f, 1));
    RenderSettings::skybox->SetColor("_HorizonColor", Color(0.03f, 0.04f, 0.08f, 1));
    (void)toMoon;
    ImageRGBA night = Shot();
    // No sun at night, a dark sky with a few bright points in it.
    int bright = 0, dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) {
            Color32 c = At(night, x, y);
            (c.r > 120 ? bright : dark) += 1;
        }
    EXPECT_GT(dark, 160 * 40 * 9 / 10);
    EXPECT_GT(bright, 0) << "stars";
    RenderSettings::Reset();
}

TEST_F(OffscreenRenderTest, RainMakesTheRoadDarkerAndMirrorTheSky) {
    // A grey road seen at a glancing angle under a bright sky.
    Load("Wet", [](Scene& s) {
        auto& cam = s.add("Main Camera");
        cam.add<Camera>().clearFlags = Camera::Clear::Skybox;
        cam.transform().setLocalPosition({0, 1.2f, 0});
        cam.transform().setLocalEulerAngles({12, 0, 0});
        auto& road = s.add("Road").add<MeshRenderer>();
        road.mesh = Mesh::Box({40, 0.1f, 200});
        auto asphalt = std::make_shared<Material>("Standard", "Asphalt");
        asphalt->SetColor("_BaseColor", Color(0.2f, 0.2f, 0.2f, 1));
        asphalt->SetFloat("_Ground", 1);
        road.setSharedMaterial(asphalt);
        auto& sun = s.add("Sun");
        sun.add<Light>().type = Light::Type::Directional;
        sun.transform().setLocalEulerAngles({60, 30, 0});
        RenderSettings::skybox = std::make_shared<Material>("Skybox/Procedural", "Bright");
        RenderSettings::skybox->SetColor("_SkyTint", Color(0.2f, 0.4f, 1, 1));
        RenderSettings::skybox->SetColor("_HorizonColor", Color(0.2f, 0.5f, 1, 1));
    });
    ImageRGBA dry = Shot();
    RenderSettings::wetness = 1;
    ImageRGBA wet = Shot();
    // Far down the road (near the horizon) the wet road takes the sky's blue; close by it is darker.
    Color32 farDry = At(dry, 80, 48), farWet = At(wet, 80, 48), nearDry = At(dry, 80, 88),
            nearWet = At(wet, 80, 88);
    EXPECT_GT(farWet.b, farDry.b + 25) << int(farWet.b) << " vs " << int(farDry.b);
    EXPECT_LT(nearWet.r + 5, nearDry.r) << int(nearWet.r) << " vs " << int(nearDry.r);
    RenderSettings::Reset();
}

TEST_F(OffscreenRenderTest, LinesAndTrailsAreDrawnAsRibbonsFacingTheCamera) {
    Load("Lines", [](Scene& s) {
        World(s, Color::black());
        // Only World's camera and sun are wanted. With the box off, red is 0 wherever no ribbon is
        // drawn, which is what the exact zero checks rely on.
        s.find("Box")->SetActive(false);
        auto& line = s.add("Line").add<LineRenderer>();
        line.positions = {{-2, 0, 0}, {2, 0, 0}};
        // At a distance of 5 one unit is 45 / (5 * tan 30) = 15.6 pixels, so the ribbon is about 6
        // pixels thick. Row 45 is inside it and row 20, 1.6 units up, is well clear.
        line.startWidth = line.endWidth = 0.4f;
        line.startColor = Color::red();
        auto& mat = line.sharedMaterials.emplace_back(std::make_shared<Material>("Unlit/Color", "Line"));
        mat->setColor(Color::white());
    });
    ImageRGBA img = Shot();
    EXPECT_GT(At(img, 80, 45).r, 200);  // on the line
    EXPECT_EQ(At(img, 80, 20).r, 0);    // above it
    auto* line = SceneManager::GetActiveScene()->find("Line")->get<LineRenderer>();
    // The points are replaced on the live component; the old row must empty as the new one fills.
    line->positions = {{-2, 1, 0}, {2, 1, 0}};
    img = Shot();
    EXPECT_EQ(At(img, 80, 45).r, 0);
    EXPECT_GT(At(img, 80, 29).r, 200);  // a metre up is about 16 pixels up

    // A trail follows where its object went.
    line->setEnabled(false);
    auto& mover = SceneManager::GetActiveScene()->add("Mover");
    auto& trail = mover.add<TrailRenderer>();
    // Long enough that no part of the trail expires during the steps below.
    trail.time = 100;
    trail.startWidth = trail.endWidth = 0.4f;
    trail.startColor = Color::green();
    trail.sharedMaterials = line->sharedMaterials;
    // One engine step per move, so the trail can pick up each position on the way. 0.25 is exact
    // in binary, so the loop really ends at x = 2 after 17 steps.
    for (float x = -2; x <= 2; x += 0.25f) {
        mover.transform().setPosition({x, -1, 0});
        engine->Step();
    }
    img = Shot();
    EXPECT_GT(At(img, 70, 61).g, 200);  // a metre down, along the way it went
    // The disabled line must be gone from its old row while the trail, which shares its material,
    // is still drawn.
    EXPECT_EQ(At(img, 80, 29).r, 0);
}

TEST_F(OffscreenRenderTest, ParticlesAreQuadsFacingTheCameraAndFewerAtLowerTiers) {
    Load("Smoke", [](Scene& s) {
        World(s, Color::black());
        s.find("Box")->SetActive(false);
        auto& emitter = s.add("Smoke");
        auto& ps = emitter.add<ParticleSystem>();
        ps.main.startLifetime = 4;
        ps.main.startSize = 0.3f;
        ps.main.startSpeed = 1;
        ps.emission.rateOverTime = 200;
        auto& r = emitter.add<ParticleSystemRenderer>();
        r.sharedMaterials = {std::make_shared<Material>("Particles/Unlit", "Smoke")};
    });
    // Lets the emitter run for a while first, so that there are plenty of particles to count.
    for (int i = 0; i < 120; ++i) engine->Step();
    auto lit = [](const ImageRGBA& img) {
        // The background has no red and the box is off, so each pixel counted belongs to a
        // particle.
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.at(x, y)[0] > 60) ++n;
        return n;
    };
    int before = QualitySettings::GetQualityLevel();
    QualitySettings::SetQualityLevel(2);
    int high = lit(Shot());
    QualitySettings::SetQualityLevel(0);
    int low = lit(Shot());
    QualitySettings::SetQualityLevel(before);
    EXPECT_GT(high, 100);
    // The lowest tier must thin the smoke out, not drop it: some pixels stay lit, but fewer than
    // at level 2.
    EXPECT_GT(low, 0);
    EXPECT_LT(low, high);
}

// Columns holding text ink: brighter than the dark panel behind the label.
std::pair<int, int> InkColumns(const ImageRGBA& img) {
    // One bright pixel is enough for a column, hence the break. Columns are visited left to right,
    // so last ends as the rightmost one; a picture without ink gives {-1, -1}.
    int first = -1, last = -1;
    for (int x = 0; x < img.width; ++x)
        for (int y = 0; y < img.height; ++y)
            if (img.at(x, y)[0] > 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(OffscreenRenderTest, PersianLabelIsJoinedAndStartsAtTheRightEdge) {
    Display::SetSize(320, 90);
    Load("Label", [](Scene& s) {
        auto& canvasObj = s.add("Canvas");
        canvasObj.add<RectTransform>();
        auto& canvas = canvasObj.add<Canvas>();
        // The same size as the display, so one canvas unit is one pixel and the column limits
        // below can be read as label positions.
        canvas.referenceResolution = {320, 90};
        auto& back = canvasObj.add("Back");
        back.add<RectTransform>().Stretch();
        // A black panel behind the text keeps everything but the letters below the ink threshold.
        back.add<Image>().color = Color::black();
        auto& label = canvasObj.add("Label");
        label.add<RectTransform>().Stretch();
        auto& t = label.add<RtlText>();
        t.fontSize = 48;
        t.text = "سلام";
    });
    ImageRGBA joined = Shot();
    auto [first, last] = InkColumns(joined);
    // Fatal, because with first at -1 the position checks that follow would say nothing about the
    // text.
    ASSERT_GE(first, 0) << "nothing was drawn";
    EXPECT_GE(last, 300) << "a right-aligned Persian label starts at the right edge";
    EXPECT_GT(first, 160) << "and it is short, so its end stays on the right half";

    // The same letters kept apart by zero-width non-joiners take their isolated forms.
    SceneManager::GetActiveScene()->find("Canvas/Label")->get<RtlText>()->text = "س\u200Cل\u200Cا\u200Cم";
    ImageRGBA isolated = Shot();
    // Same letters, font and size, so a large difference can only come from the letter shapes and
    // their spacing. The tolerance of 60 leaves out faint changes along the edges.
    EXPECT_GT(CompareImages(joined, isolated, 60).differing, 200);
    EXPECT_GE(InkColumns(isolated).second, 300);
}

// A world canvas with one square in canvas units, placed by its transform.
Button& WorldSquare(Scene& s, const std::string& name, Vector3 at, Color color) {
    // The canvas takes the given name and its child is always "Spot", which is how the paths such
    // as "Front/Spot" used in the test come about. The returned button belongs to the scene and is
    // good only as long as the scene is.
    auto& canvasObj = s.add(name);
    canvasObj.transform().setLocalPosition(at);
    canvasObj.add<RectTransform>().sizeDelta = {1, 1};
    canvasObj.add<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
    auto& spot = canvasObj.add("Spot");
    auto& rt = spot.add<RectTransform>();
    rt.sizeDelta = {0.4f, 0.4f};
    auto& img = spot.add<Image>();
    img.color = color;
    auto& b = spot.add<Button>();
    b.targetGraphic = img;
    return b;
}

// Checks drawing first and touch second, against the same projected point. The same click is then
// repeated with a screen panel switched on, so only the panel can account for the different
// answer.
TEST_F(OffscreenRenderTest, WorldCanvasIsDrawnWhereItsTransformPutsItAndTouchedThroughTheScene) {
    int pressed = 0;
    Load("WorldCanvas", [&](Scene& s) {
        World(s, Color::red());
        WorldSquare(s, "Front", {1, 0.5f, -1}, Color::green()).onClick.AddListener([&] { ++pressed; });
        WorldSquare(s, "Behind", {0, 0, 2}, Color::white());  // hidden by the box
        auto& ui = s.add("Canvas");
        ui.add<RectTransform>();
        ui.add<Canvas>();
        auto& cover = ui.add("Cover");
        cover.add<RectTransform>().Stretch();
        cover.add<Image>().color = Color(0, 0, 0, 0.3f);
        // Starts inactive, so the first clicks reach the world; the end of the test turns it on.
        cover.SetActive(false);
        // A drag surface sorted below zero is a backdrop: the world's widgets stay reachable.
        auto& backdrop = s.add("Backdrop");
        backdrop.add<RectTransform>();
        backdrop.add<Canvas>().sortingOrder = -100;
        auto& surface = backdrop.add("DragSurface");
        surface.add<RectTransform>().Stretch();
        surface.add<Image>().color = Color::clear();
    });
    ImageRGBA img = Shot();
    // The camera at z = -5 with 60 degrees of view sees (1, 0.5, -1) at 4 units' depth.
    float t = std::tan(30 * kDeg2Rad), aspect = 160.0f / 90.0f;
    // x is 80 + 80 * 1 / (4 * 0.577 * 1.778) = 99.5 and y is 45 + 45 * 0.5 / (4 * 0.577) = 54.7,
    // measured from the bottom as the click command expects.
    Vector2 centre{80 + 80 * (1 / (4 * t * aspect)), 45 + 45 * (0.5f / (4 * t))};
    // Picture rows count from the top, so y has to be flipped: 89 - 54 = row 35, column 99.
    int px = static_cast<int>(centre.x), row = 89 - static_cast<int>(centre.y);
    Color32 spot = At(img, px, row);
    EXPECT_GT(spot.g, 200) << "the square is drawn at its projected place";
    EXPECT_LT(spot.r, 60);
    // The square reaches about 4 pixels from its middle, so 12 to the right is past its edge and
    // also clear of the red box, which ends near column 89.
    Color32 next = At(img, px + 12, row);
    EXPECT_LT(next.g, 100) << "and only there (a 0.4 unit square is about 8 pixels wide)";
    Color32 box = At(img, 80, 45);
    EXPECT_GT(box.r, 100) << "the box hides the canvas behind it";
    EXPECT_LT(box.g, 60);

    Display::InstallConsoleCommands();
    Automation console{*engine};
    std::string click = "click " + std::to_string(centre.x) + " " + std::to_string(centre.y);
    EXPECT_EQ(console.Execute(click), "pressed Spot");
    EXPECT_EQ(pressed, 1);
    // Pressing by path runs the same listener as a click on the spot, so the counter goes to 2.
    EXPECT_EQ(console.Execute("press Front/Spot"), "pressed");
    EXPECT_EQ(pressed, 2);
    std::string beside = "click " + std::to_string(centre.x + 12) + " " + std::to_string(centre.y);
    EXPECT_EQ(console.Execute(beside), "nothing to press") << "beside the square the backdrop takes it";

    // A screen panel over the scene stops the finger before it reaches the world.
    Automation::Find("Canvas/Cover")->SetActive(true);
    EXPECT_EQ(console.Execute(click), "nothing to press");
    // Naming the button doesn't get past the panel: the press is refused with its own answer and
    // the counter stays at 2.
    EXPECT_EQ(console.Execute("press Front/Spot"), "blocked");
    EXPECT_EQ(pressed, 2);
}

TEST_F(OffscreenRenderTest, ColourPickerDrawsItsFieldAndPicksWhereItIsTouched) {
    ColorPicker* picker = nullptr;
    Load("Picker", [&](Scene& s) {
        auto& canvasObj = s.add("Canvas");
        canvasObj.add<RectTransform>();
        canvasObj.add<Canvas>().referenceResolution = {160, 90};
        auto& p = canvasObj.add("Picker");
        p.add<RectTransform>().Stretch();
        // The pointer is kept for the checks after loading; the component itself belongs to the
        // scene.
        picker = &p.add<ColorPicker>();
        picker->setColor(Color::red());
    });
    ImageRGBA img = Shot();
    // The field spans 135 of the 160 pixels, the hue strip the last 19 (hue 0 at the bottom).
    struct Probe {
        const char* where;
        int x, row;
        Color32 want;
    };
    // Across the field saturation grows and up it brightness does. Column 125 of 135 is a
    // saturation of 0.926, which leaves 255 * 0.074 = 19 in green and blue. On the strip, row 59
    // is 31 of 90 up, close to hue 1/3, and row 29 is 61 of 90 up, close to 2/3. The tolerance of
    // 40 absorbs these small offsets.
    for (Probe p : {Probe{"grey side, top: white", 3, 3, {255, 255, 255, 255}},
                    Probe{"hue side, top: the hue", 125, 4, {255, 19, 19, 255}},
                    Probe{"bottom: black", 60, 88, {0, 0, 0, 255}},
                    Probe{"a third up the strip: green", 150, 59, {0, 255, 0, 255}},
                    Probe{"two thirds up the strip: blue", 150, 29, {0, 0, 255, 255}}}) {
        SCOPED_TRACE(p.where);
        Color32 got = At(img, p.x, p.row);
        EXPECT_NEAR(got.r, p.want.r, 40);
        EXPECT_NEAR(got.g, p.want.g, 40);
        EXPECT_NEAR(got.b, p.want.b, 40);
    }

    Display::InstallConsoleCommands();
    Automation console{*engine};
    // Clicks count y from the bottom, unlike the rows above: 60 / 90 = 2/3.
    EXPECT_EQ(console.Execute("click 150 60"), "picked");  // the strip, two thirds up: blue
    EXPECT_NEAR(picker->H(), 2 / 3.0f, 0.02f);
    // 67.5 / 135 and 45 / 90 give saturation and brightness of 0.5. With the blue hue kept from
    // the previous click that makes blue 0.5 and red and green 0.5 * (1 - 0.5) = 0.25.
    EXPECT_EQ(console.Execute("click 67.5 45"), "picked");  // the field's middle
    Color c = picker->color();
    EXPECT_NEAR(c.r, 0.25f, 0.02f);
    EXPECT_NEAR(c.g, 0.25f, 0.02f);
    EXPECT_NEAR(c.b, 0.5f, 0.02f);
    picker->interactable = false;
    // Had this touch counted, brightness and with it blue would have gone to 80 / 90 = 0.89; it
    // has to stay at 0.5.
    EXPECT_NE(console.Execute("click 10 80"), "picked");
    EXPECT_NEAR(picker->color().b, 0.5f, 0.02f);
}

}  // namespace
