// Push messages through a real mosquitto broker started by the test on loopback.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/core/Config.hpp"
#include "platform/files/Device.hpp"
#include "services/PushInitializer.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

TEST(PushLinks, OnlyHttpsLinksToListedHostsAreOpened) {
    const std::string hosts = "kavrel.ir, shop.kavrel.ir";
    struct Case {
        const char* link;
        bool allowed;
    } cases[] = {
        {"https://kavrel.ir/news", true},
        {"https://SHOP.kavrel.ir:443/x?y=1", true},
        {"http://kavrel.ir/news", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://evil.example/kavrel.ir", false},
        {"https://kavrel.ir@evil.example/", false},
        {"https://kavrel.ir.evil.example/", false},
        {"https://kavrel.ir/a b", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAllowedPushLink(c.link, hosts), c.allowed) << c.link;
}

// A mosquitto broker on a port of its own; Restart keeps the port.
class Broker {
  public:
    // With `tls`, a second listener on the next port speaks TLS with the test certificate.
    explicit Broker(bool tls = false) : tls_(tls) {
        for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
            port_ =
                20000 + static_cast<int>(std::stoul(test::RandomHex(2), nullptr, 16) % 400) * 100 + attempt;
            Start();
        }
        if (pid_ <= 0) throw std::runtime_error("mosquitto did not start (apt-get install mosquitto)");
    }
    ~Broker() { Stop(); }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void Restart() {
        Stop();
        for (int i = 0; i < 50 && pid_ <= 0; ++i) {
            Start();
            if (pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::string Address() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
    std::string TlsAddress() const { return "mqtts://127.0.0.1:" + std::to_string(port_ + 1); }
    bool Publish(const std::string& payload) {
        std::string cmd = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(port_) + " -q 1 -t Kavrel -m " +
                          ShellQuote(payload) + " 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }

  private:
    static std::string ShellQuote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    void Start() {
        std::string settings = "per_listener_settings false\nallow_anonymous true\nlistener " +
                               std::to_string(port_) + " 127.0.0.1\n";
        if (tls_) {
            // Run as root, mosquitto drops to its own user, who cannot read the test's key.
            if (const passwd* me = getpwuid(geteuid())) settings += std::string("user ") + me->pw_name + "\n";
            const test::TestCerts& certs = test::TestCerts::Get();
            settings += "listener " + std::to_string(port_ + 1) + " 127.0.0.1\ncafile " + certs.ca.string() +
                        "\ncertfile " + certs.cert.string() + "\nkeyfile " + certs.key.string() + "\n";
        }
        test::WriteText(dir_.path() / "mosquitto.conf", settings);
        pid_t pid = fork();
        if (pid == 0) {
            std::string conf = (dir_.path() / "mosquitto.conf").string();
            std::string log = (dir_.path() / "mosquitto.log").string();
            freopen(log.c_str(), "a", stderr);
            freopen("/dev/null", "w", stdout);
            execl("/usr/sbin/mosquitto", "mosquitto", "-c", conf.c_str(), nullptr);
            _exit(127);
        }
        // Up when it takes a publish.
        pid_ = pid;
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid_ = -1;
                return;
            }
            std::string cmd =
                "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(port_) + " -t probe -m x 2>/dev/null";
            if (std::system(cmd.c_str()) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    bool tls_ = false;
    test::TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

class PushTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::Reset();
        SystemServices::ClearRecords();
        Config::Set("push_broker", broker.Address());
        Config::Set("push_link_hosts", "kavrel.ir");
        push = PushInitializer::StartFromSettings();
        ASSERT_NE(push, nullptr);
        ASSERT_TRUE(StepUntil([&] { return push->connected(); })) << "never connected";
        // The subscription is made on connecting; a moment for the broker to take it.
        StepUntil([] { return false; }, 0.3);
    }
    void TearDown() override { Config::Reset(); }

    bool StepUntil(const std::function<bool()>& done, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    std::size_t Opened() const { return SystemServices::openedUrls().size(); }

    Broker broker;
    test::TestEngine engine;
    PushInitializer* push = nullptr;
};

TEST_F(PushTest, AnAllowedLinkOpensAndEveryOtherIsRefused) {
    ASSERT_TRUE(
        broker.Publish(R"({"title":"جایزه","body":"سکه رایگان","click_action":"https://kavrel.ir/gift"})"));
    ASSERT_TRUE(StepUntil([&] { return Opened() == 1; }));
    EXPECT_EQ(SystemServices::openedUrls()[0], "https://kavrel.ir/gift");
    ASSERT_EQ(SystemServices::notifications().size(), 1u);
    EXPECT_EQ(SystemServices::notifications()[0], "جایزه: سکه رایگان");

    for (const char* bad : {"http://kavrel.ir/gift", "file:///etc/passwd", "javascript:alert(1)",
                            "https://evil.example/", "https://kavrel.ir@evil.example/"})
        ASSERT_TRUE(broker.Publish(std::string(R"({"click_action":")") + bad + "\"}"));
    ASSERT_TRUE(broker.Publish("not json"));
    EXPECT_TRUE(StepUntil([&] { return push->refusedLinks().size() == 5; }));
    EXPECT_EQ(Opened(), 1u);
}

TEST_F(PushTest, TheClientSurvivesABrokerRestart) {
    int before = push->connects();
    broker.Restart();
    ASSERT_TRUE(StepUntil([&] { return push->connects() > before && push->connected(); }, 40));
    StepUntil([] { return false; }, 0.3);
    ASSERT_TRUE(broker.Publish(R"({"click_action":"https://kavrel.ir/after"})"));
    ASSERT_TRUE(StepUntil([&] { return Opened() == 1; }));
    EXPECT_EQ(SystemServices::openedUrls()[0], "https://kavrel.ir/after");
}

// "mqtts://" speaks TLS and checks the broker's certificate: trusted through push_ca_file it
// delivers, and without it the client never connects.
TEST(PushTlsTest, AnMqttsBrokerIsReachedOnlyWithItsCertificateTrusted) {
    Config::Reset();
    SystemServices::ClearRecords();
    Broker broker(true);
    test::TestEngine engine;
    auto stepUntil = [&](const std::function<bool()>& done, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && !done()) {
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    Config::Set("push_broker", broker.TlsAddress());
    Config::Set("push_link_hosts", "kavrel.ir");
    {
        PushInitializer* untrusted = PushInitializer::StartFromSettings();
        ASSERT_NE(untrusted, nullptr);
        EXPECT_FALSE(stepUntil([&] { return untrusted->connected(); }, 2));
        Destroy(untrusted->object());
        engine->Step();
    }
    Config::Set("push_ca_file", test::TestCerts::Get().ca.string());
    PushInitializer* push = PushInitializer::StartFromSettings();
    ASSERT_NE(push, nullptr);
    ASSERT_TRUE(stepUntil([&] { return push->connected(); }, 10)) << "never connected over TLS";
    stepUntil([] { return false; }, 0.3);
    ASSERT_TRUE(broker.Publish(R"({"click_action":"https://kavrel.ir/tls"})"));
    ASSERT_TRUE(stepUntil([&] { return !SystemServices::openedUrls().empty(); }, 10));
    EXPECT_EQ(SystemServices::openedUrls()[0], "https://kavrel.ir/tls");
    Config::Reset();
}

}  // namespace
}  // namespace kavrel
