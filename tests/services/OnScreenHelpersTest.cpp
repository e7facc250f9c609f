// The account service's messages, the on-screen log and the device identifier on screen.
#include <gtest/gtest.h>

#include "platform/automation/Automation.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/ui/UI.hpp"
#include "services/OnScreenHelpers.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

TEST(AccountMessages, ExactTextsBecomePersianAndOthersStay) {
    struct Case {
        const char* error;
        const char* shown;
    } cases[] = {
        {"wrong_password", "رمز اشتباه است."}, {"Network Unreachable", "اینترنت متصل نیست دوباره تلاش کنید."},
        {"LimitDevices", "محدودیت 2 دستگاه"},  {"request_timeout", "پاسخی دریافت نشد"},
        {"WRONG_PASSWORD", "WRONG_PASSWORD"},  {"something new", "something new"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomExpectionGameService::GetPersianError(c.error), c.shown) << c.error;
}

TEST(AccountMessages, TheMessageShowsForThreeSeconds) {
    test::TestEngine engine;
    SceneManager::Register("AccountErrors", [](Scene& scene) {
        GameObject& root = scene.add("Errors");
        GameObject& panel = root.add("ErrorPanel");
        auto& service = root.add<CustomExpectionGameService>();
        service.errorPanel = panel;
        service.errorText = panel.add<Text>();
        panel.SetActive(false);
    });
    SceneManager::LoadScene("AccountErrors");
    engine->Step();
    auto* found = FindObjectOfType<CustomExpectionGameService>(true);
    ASSERT_NE(found, nullptr);
    CustomExpectionGameService& service = *found;
    GameObject& panel = *service.errorPanel;
    Text& text = *service.errorText;
    service.GetError("wrong_password");
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_EQ(text.text, "رمز اشتباه است.");
    engine->StepSeconds(2.9f);
    EXPECT_TRUE(panel.activeSelf());
    engine->StepSeconds(0.2f);
    EXPECT_FALSE(panel.activeSelf());
}

TEST(OnScreenLog, KeepsTheLastLinesAndIsToggledByTheConsole) {
    test::TestEngine engine;
    RegisterLogCommand();
    Automation console{*engine};
    MyLog& log = MyLog::Instance();
    EXPECT_EQ(console.Execute("mylog"), "off");
    Log::Info("first line");
    Log::Exception("it broke");
    std::string text = log.myLog();
    EXPECT_NE(text.find("\n [Log] : first line"), std::string::npos) << text;
    EXPECT_NE(text.find("\n [Exception] : it broke"), std::string::npos) << text;
    for (int i = 0; i < 1000; ++i) Log::Info("line " + std::to_string(i));
    EXPECT_EQ(log.entries(), MyLog::kMaxEntries) << "a long session's log is bounded";
    EXPECT_EQ(console.Execute("mylog lines"), std::to_string(MyLog::kMaxEntries));
    text = log.myLog();
    EXPECT_EQ(text.find("first line"), std::string::npos);
    EXPECT_NE(text.find("line 999"), std::string::npos);

    EXPECT_EQ(console.Execute("mylog on"), "ok on");
    engine->Step();
    ASSERT_TRUE(log.label);
    EXPECT_TRUE(log.label->object().activeInHierarchy());
    Log::Info("shown now");
    engine->Step();
    EXPECT_NE(log.label->text.find("shown now"), std::string::npos);
    EXPECT_EQ(console.Execute("mylog off"), "ok off");
    EXPECT_FALSE(log.label->object().activeInHierarchy());
    EXPECT_EQ(console.Execute("mylog sideways"), "error: mylog on|off|lines");
}

TEST(DeviceIdText, ShowsTheIdentifierAndOutlivesTheScene) {
    test::TestEngine engine;
    SceneManager::Register("WithId", [](Scene& scene) {
        GameObject& root = scene.add("IdDevices");
        root.add("Text").add<Text>();
        root.add<IdDevices>();
    });
    SceneManager::Register("Elsewhere", [](Scene& scene) { scene.add("Nothing"); });
    SceneManager::LoadScene("WithId");
    engine->StepFrames(2);
    GameObject* id = Automation::Find("IdDevices/Text");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->get<Text>()->text, Device::uniqueIdentifier());
    SceneManager::LoadScene("Elsewhere");
    engine->StepFrames(2);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Elsewhere");
    EXPECT_NE(Automation::Find("IdDevices/Text"), nullptr);
}

}  // namespace
}  // namespace kavrel
