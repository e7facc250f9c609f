// The photo mode and the hub's small panels, driven like a player, with a stand-in for the
// renderer's screen capture so no renderer is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/GarageCapture.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/files/Device.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/InputMap.hpp"
#include "playerdata/Keys.hpp"
#include "tests/garage/GarageSceneFixture.hpp"
#include "tests/support/LogCapture.hpp"

using namespace kavrel;
using kavrel::test::GarageSceneTest;
namespace fs = std::filesystem;

namespace {

// These are matched exactly against both the label in the scene and the system toast.
const char* const kSaved = "تصویر در گالری ذخیره شد.";
const char* const kNotSaved = "ذخیره تصویر انجام نشد.";

// Fills in the time of day and leaves the date fields at zero, which is enough because the picture
// name uses hour, minute and second.
std::tm At(int h, int m, int s) {
    std::tm t{};
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

// Reads bytes unchanged. A file that cannot be opened gives an empty string, so a comparison with
// expected content fails instead of throwing.
std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(GarageCaptureNames, HourMinuteSecondInTwoDigitsEachSoNamesSortByTime) {
    struct Case {
        std::tm at;
        const char* name;
    };
    const Case cases[] = {{At(7, 5, 12), "KavrelScreen070512.png"},
                          {At(10, 0, 0), "KavrelScreen100000.png"},
                          {At(0, 0, 0), "KavrelScreen000000.png"},
                          {At(23, 59, 59), "KavrelScreen235959.png"}};
    for (const Case& c : cases) EXPECT_EQ(GarageCapture::FileName(c.at), c.name);
    // Unpadded, 9:59:59 ("95959") would sort after 10:00:00 ("1000").
    EXPECT_LT(GarageCapture::FileName(At(9, 59, 59)), GarageCapture::FileName(At(10, 0, 0)));
    EXPECT_LT(GarageCapture::FileName(At(1, 2, 3)), GarageCapture::FileName(At(1, 10, 0)));
}

TEST(GarageCaptureNames, MoveAcrossFileSystemsCopiesThenDeletes) {
    std::error_code ec;
    // On Linux this folder is usually held in memory, apart from the disk. A plain rename cannot
    // cross file systems, so the move has to copy and then delete.
    fs::path shm = "/dev/shm";
    fs::path to = test::MakeTempDir("capture-move");
    if (!fs::is_directory(shm) || fs::status(shm).permissions() == fs::perms::none)
        GTEST_SKIP() << "no second file system to move from";
    // The process id keeps test runs going on at the same time from using each other's file.
    fs::path from = shm / ("kavrel-move-" + std::to_string(::getpid()) + ".png");
    { std::ofstream(from) << "picture"; }
    if (!fs::exists(from)) GTEST_SKIP() << "cannot write " << from;
    std::string why;
    EXPECT_TRUE(GarageCapture::MovePicture(from.string(), (to / "a.png").string(), why)) << why;
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(Read(to / "a.png"), "picture");
    // The copy must leave no partial file behind under its working name.
    EXPECT_FALSE(fs::exists(to / "a.png.part"));

    // A target folder that is not there: the source stays, the reason is given.
    { std::ofstream(from) << "again"; }
    EXPECT_FALSE(GarageCapture::MovePicture(from.string(), (to / "missing" / "b.png").string(), why));
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
    EXPECT_TRUE(fs::exists(from));
    // The error code form keeps a failed clean-up from throwing.
    fs::remove(from, ec);
    fs::remove_all(to, ec);
}

class GarageCaptureTest : public GarageSceneTest {
  protected:
    void SetUp() override {
        GarageSceneTest::SetUp();
        pictures = fs::path(engine.dir()) / "pictures";
        Config::Set("pictures_dir", pictures.string());
        SystemServices::ClearRecords();
        // The renderer's stand-in: writes a small file and notes what the frame showed.
        ScreenCapture::SetBackend([this](const std::string& path, int) {
            calls.push_back(path);
            logoShown.push_back(Shown("Logo"));
            menusShown.push_back(Shown("CameraPanel") || Shown("Top_Panel") || Shown("backButton"));
            if (!captureWorks) return false;
            if (writeFile) std::ofstream(path) << "png " << calls.size();
            return true;
        });
        PlayerStore::SetInt(Keys::YourCars(0), 1);
        PlayerStore::SetInt(Keys::SavedCar, 0);
        OpenGarage();
        capture = FindObjectOfType<GarageCapture>(true);
        ASSERT_NE(capture, nullptr);
        capture->localTime = [] { return At(7, 5, 12); };
    }
    void TearDown() override {
        ScreenCapture::SetBackend({});
        Config::Unset("pictures_dir");
    }
    // From the hub into photo mode, or back out and in again after a picture.
    void EnterPhotoMode() {
        if (Shown("backButton")) Tap("backButton/Button");
        Tap("CameraButton");
    }
    // Takes a picture in photo mode and lets it finish.
    void TakePicture() {
        Tap("CaptureButton");
        for (int i = 0; i < 200 && capture->capturing(); ++i) engine->Step();
        ASSERT_FALSE(capture->capturing());
    }
    fs::path folder() const { return pictures / "Kavrel"; }

    fs::path pictures;
    GarageCapture* capture = nullptr;
    std::vector<std::string> calls;
    std::vector<bool> logoShown, menusShown;
    bool captureWorks = true, writeFile = true;
};

TEST_F(GarageCaptureTest, PhotoModeFramesTheCarAndTheBackButtonLeavesIt) {
    EXPECT_FALSE(fs::exists(pictures));  // nothing made until a picture is taken
    Tap("CameraButton");
    EXPECT_FALSE(Shown("Top_Panel"));
    EXPECT_FALSE(Shown("Under_Panel"));
    EXPECT_FALSE(Shown("SidePanel"));
    EXPECT_TRUE(Shown("CameraPanel"));
    EXPECT_TRUE(Pressable("backButton/Button"));
    EXPECT_FALSE(Interactable("CustomizeButton"));
    CameraRotates& orbit = *CameraRotates::instance;
    // With the three distances equal there is no room to zoom, so the camera stays 5 away from the
    // car.
    EXPECT_EQ(orbit.minDistance, 5);
    EXPECT_EQ(orbit.averageDistance, 5);
    EXPECT_EQ(orbit.maxDistance, 5);
    EXPECT_FALSE(orbit.isIntriorSetted);
    EXPECT_FALSE(Obj("CubeDetail").get<Animator>()->GetBool("Open"));
    EXPECT_EQ(FindObjectOfType<CameraManager>(true)->currentView, "CustomizeDefault");

    Tap("backButton/Button");
    EXPECT_FALSE(Shown("CameraPanel"));
    EXPECT_TRUE(Shown("Top_Panel"));
    EXPECT_TRUE(Shown("Under_Panel"));
}

TEST_F(GarageCaptureTest, CaptureShowsTheLogoHidesTheMenusAndMovesThePicture) {
    Tap("CameraButton");
    TakePicture();
    fs::path shot = fs::path(engine.dir()) / "KavrelScreen070512.png";
    ASSERT_EQ(calls, std::vector<std::string>{shot.string()});
    EXPECT_TRUE(logoShown[0]);
    EXPECT_FALSE(menusShown[0]);
    // After: the logo goes, the back button is there again.
    EXPECT_FALSE(Shown("Logo"));
    EXPECT_TRUE(Shown("backButton"));
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_EQ(Read(folder() / "KavrelScreen070512.png"), "png 1");
    EXPECT_EQ(capture->lastPicture(), (folder() / "KavrelScreen070512.png").string());
    EXPECT_EQ(SystemServices::scannedMedia(), std::vector<std::string>{capture->lastPicture()});
    EXPECT_TRUE(Shown("Toast"));
    EXPECT_EQ(TextOf("Toast"), kSaved);
    EXPECT_EQ(SystemServices::toasts(), std::vector<std::string>{kSaved});
    engine->StepSeconds(3);
    EXPECT_FALSE(Shown("Toast"));

    // After a picture only the way back is shown; the same second again gets a numbered name,
    // the first picture untouched.
    EXPECT_FALSE(Shown("CameraPanel"));
    EnterPhotoMode();
    TakePicture();
    EXPECT_EQ(Read(folder() / "KavrelScreen070512.png"), "png 1");
    EXPECT_EQ(Read(folder() / "KavrelScreen070512-2.png"), "png 2");
    EnterPhotoMode();
    TakePicture();
    EXPECT_EQ(capture->lastPicture(), (folder() / "KavrelScreen070512-3.png").string());
}

TEST_F(GarageCaptureTest, AFailedCaptureOrMoveTellsThePlayerAndSaysWhy) {
    struct Case {
        const char* what;
        bool works, writes;
        bool folderIsAFile;
        const char* logged;
    };
    const Case cases[] = {
        {"the renderer refuses", false, true, false, "could not be captured"},
        {"no file after the wait", true, false, false, "could not be captured"},
        {"the pictures folder cannot be made", true, true, true, "cannot make"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        captureWorks = c.works;
        writeFile = c.writes;
        std::error_code ec;
        fs::remove_all(pictures, ec);
        if (c.folderIsAFile) std::ofstream(pictures) << "in the way";
        SystemServices::ClearRecords();
        test::LogCapture warnings(LogType::Warning);
        EnterPhotoMode();
        TakePicture();
        EXPECT_TRUE(warnings.has("Screen capture failed: "));
        EXPECT_TRUE(warnings.has(c.logged));
        EXPECT_EQ(SystemServices::toasts(), std::vector<std::string>{kNotSaved});
        EXPECT_EQ(TextOf("Toast"), kNotSaved);
        EXPECT_EQ(capture->lastPicture(), "");
        EXPECT_TRUE(SystemServices::scannedMedia().empty());
        EXPECT_FALSE(Shown("Logo"));
        EXPECT_TRUE(Shown("backButton"));
        // A picture that was taken but could not be moved is kept, not lost.
        EXPECT_EQ(fs::exists(fs::path(engine.dir()) / "KavrelScreen070512.png"), c.folderIsAFile);
        fs::remove(pictures, ec);
    }
}

TEST_F(GarageCaptureTest, SmallPanelsToggleAndExitQuitsAfterAsking) {
    struct Case {
        const char* button;
        const char* panel;
    };
    // The same button opens and closes its panel, so each pass ends with the panel hidden and the
    // next starts clear.
    for (const Case& c : {Case{"SettingButton", "SettingPanel"}, Case{"AboutMeButton", "AboutMePanel"},
                          Case{"ExitButton", "ExitPanel"}}) {
        SCOPED_TRACE(c.button);
        EXPECT_FALSE(Shown(c.panel));
        Tap(c.button);
        EXPECT_TRUE(Shown(c.panel));
        Tap(c.button);
        EXPECT_FALSE(Shown(c.panel));
    }
    Tap("AboutMeButton");
    EXPECT_NE(TextOf("AboutMePanel/Version").find(Application::version()), std::string::npos);

    Tap("ExitButton");
    Tap("ExitNo");
    EXPECT_FALSE(Shown("ExitPanel"));
    EXPECT_FALSE(engine->quitRequested());
    Tap("ExitButton");
    // Written just before leaving and read after the restart, to show that quitting keeps the
    // latest saved values.
    PlayerStore::SetInt("ExitProbe", 7);
    Tap("ExitYes");
    EXPECT_TRUE(engine->quitRequested());
    // The restarted engine must find the same saved data, so the folder is kept. Its path is
    // copied first, and the test removes it by hand at the end.
    engine.keepDir();
    std::string dir = engine.dir();
    engine.restart();
    EXPECT_EQ(PlayerStore::GetInt("ExitProbe", 0), 7);
    fs::remove_all(dir);
}

TEST_F(GarageCaptureTest, TheSettingsRebindAnActionToAGamepadButtonAndKeepIt) {
    Tap("SettingButton");
    // The key list is a window of its own over the settings, not rows drawn across them.
    EXPECT_FALSE(Shown("SettingPanel/InputBindings"));
    EXPECT_TRUE(Shown("SettingPanel/steerSensSlider"));
    Tap("InputBindingsButton");
    ASSERT_TRUE(Shown("SettingPanel/InputBindings/Rows/Binding_Horn"));
    EXPECT_EQ(TextOf("Binding_Horn/Key"), "h / gamepad leftstick");
    Tap("Binding_Horn/Key");
    engine->Step();
    // A gamepad button takes the gamepad's place and leaves the keyboard's key.
    Input::SetKey("gamepad y", true);
    engine->Step();
    Input::SetKey("gamepad y", false);
    EXPECT_EQ(TextOf("Binding_Horn/Key"), "gamepad y / h");
    EXPECT_EQ(PlayerStore::GetString(Keys::InputBinding("Horn")), "gamepad y, h");
    // Pressed twice, the row lets go without binding.
    Tap("Binding_Brake/Key");
    Tap("Binding_Brake/Key");
    engine->Step();
    Input::SetKey("z", true);
    engine->Step();
    Input::SetKey("z", false);
    EXPECT_EQ(TextOf("Binding_Brake/Key"), "s / down");
    EXPECT_FALSE(PlayerStore::HasKey(Keys::InputBinding("Brake")));
    // Escape closes the key list first, then the settings.
    ASSERT_TRUE(Button::TopmostCancel());
    EXPECT_EQ(Button::TopmostCancel()->object().name(), "InputBindingsClose");
    EXPECT_TRUE(Button::PressCancel().ok());
    EXPECT_FALSE(Shown("SettingPanel/InputBindings"));
    EXPECT_TRUE(Shown("SettingPanel"));
    EXPECT_TRUE(Button::PressCancel().ok());
    EXPECT_FALSE(Shown("SettingPanel"));
    InputMap::ResetBindings();
}

TEST_F(GarageCaptureTest, EscapeBacksOutOfTheTopmostWindow) {
    // The shop window, then the settings panel over the hub: each Escape closes one.
    Tap("ShopButton");
    ASSERT_TRUE(Shown("ShopWindow"));
    Tap("SettingButton");
    ASSERT_TRUE(Shown("SettingPanel"));
    EXPECT_TRUE(Button::PressCancel().ok());
    // Comparing the two with != is true when exactly one is still open, so the test does not fix
    // which window goes first.
    EXPECT_TRUE(Shown("SettingPanel") != Shown("ShopWindow")) << "exactly one closed";
    EXPECT_TRUE(Button::PressCancel().ok());
    EXPECT_FALSE(Shown("SettingPanel"));
    EXPECT_FALSE(Shown("ShopWindow"));

    // In photo mode Escape is the back button.
    Tap("CameraButton");
    EXPECT_TRUE(Button::PressCancel().ok());
    // One frame passes before the panels are checked, so the effect of the press can settle.
    engine->Step();
    EXPECT_FALSE(Shown("CameraPanel"));
    EXPECT_TRUE(Shown("Top_Panel"));
    // Nothing open: the hub itself is not closed.
    EXPECT_EQ(Button::PressCancel().refusal, UiRefusal::NotShown);
    // The refused press must leave the hub's own panels as they were.
    EXPECT_TRUE(Shown("Under_Panel"));
}

}  // namespace
