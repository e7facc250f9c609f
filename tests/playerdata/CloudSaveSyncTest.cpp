// One cloud synchronisation, end to end: the real service over TLS for the normal answers, a
// scripted loopback server (same certificate) for the odd ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "playerdata/CloudSync.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

using test::Answer;
using test::LoopbackServer;
using test::SeenRequest;

// What one sync reported. calls starts at 0 and goes up with each callback, so a test can tell an
// answer that never came (0) from one delivered twice (2). text holds the resulting document on
// success and the error message on failure.
struct Result {
    int calls = 0;
    bool success = false;
    std::string text;
};

class CloudSaveSyncTest : public ::testing::Test {
  protected:
    // Settings are shared through static calls, so each test starts from a clean set. ca_file
    // makes the client accept the loopback certificate, and api_key is the value the request forms
    // are checked for. service_url stays unset here, because a server's address is known only once
    // the test has started it.
    void SetUp() override {
        Config::Reset();
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        Config::Set("api_key", "game-key");
    }
    void TearDown() override { Config::Reset(); }

    // Runs one sync to its callback, stepping frames like a phone would.
    Result Sync(const std::string& data, int version, double realSeconds = 20) {
        Result r;
        CloudSync::Instance().Sync(
            [&r](bool ok, const std::string& text) {
                ++r.calls;
                r.success = ok;
                r.text = text;
            },
            data, version, "Kavrel_Player");
        // On a timeout calls stays 0 and success stays false, so a sync that never answers fails
        // the test's expectations instead of hanging the run.
        StepUntil([&] { return r.calls > 0; }, realSeconds);
        engine->StepFrames(3);  // a second callback would show up here
        return r;
    }
    // Steps frames on the test's own thread until done() holds or the real-time limit passes. The
    // condition is tested before each frame, so one that already holds costs no frame. The short
    // sleep leaves real time for the network between frames, and the steady clock keeps the limit
    // immune to changes of the system time.
    void StepUntil(const std::function<bool()>& done, double realSeconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A loopback service answering fetches and stores with the given answers.
    std::unique_ptr<LoopbackServer> Service(Answer fetch, Answer store = {}) {
        const auto& certs = test::TestCerts::Get();
        // The handler copies both answers, so they stay valid after this method has returned.
        auto server = std::make_unique<LoopbackServer>(
            [fetch, store](const SeenRequest& req) {
                // Fetch and store go to the same address and differ by their form fields: a body
                // with a getFile field is a fetch, and anything else gets the store answer.
                return req.body.find("name=\"getFile\"") != std::string::npos ? fetch : store;
            },
            certs.cert.string(), certs.key.string());
        // The newest server wins: calling this again points later syncs at the new one. The caller
        // must hold the returned pointer while its syncs run, since the server goes away with it.
        Config::Set("service_url", server->url());
        return server;
    }
    // True while the working file of a sync lies in the engine's directory. It must be gone after
    // a sync has ended, whether that sync succeeded or failed.
    bool TransferFileExists() const { return fs::exists(fs::path(engine.dir()) / "kavrelData.txt"); }

    test::TestEngine engine;
};

TEST_F(CloudSaveSyncTest, InstanceIsOnePersistentObjectReplacingAStrayOne) {
    SceneManager::Register("CloudStray", [](Scene& s) { s.add("Cloud Save"); });
    SceneManager::LoadScene("CloudStray");
    // A requested scene is loaded by the next frame, so the stray object can be found only after
    // this step.
    engine->Step();
    GameObject* stray = FindObject("Cloud Save");
    ASSERT_NE(stray, nullptr);

    CloudSync& sync = CloudSync::Instance();
    EXPECT_EQ(&CloudSync::Instance(), &sync);
    EXPECT_EQ(sync.object().name(), "Cloud Save");
    EXPECT_EQ(sync.object().scene(), &SceneManager::PersistentScene());
    // The stray object is looked for again only after another frame, which gives its removal time
    // to take effect.
    engine->Step();
    EXPECT_EQ(SceneManager::GetActiveScene()->find("Cloud Save"), nullptr);  // the stray one went

    // It outlives scene changes.
    SceneManager::LoadScene("CloudStray");
    // This load brings in another object of the same name, and the instance must still be the one
    // at the old address.
    engine->Step();
    EXPECT_EQ(&CloudSync::Instance(), &sync);
    SceneManager::Unregister("CloudStray");
}

// The four syncs share one server and build on each other, so their order matters. Version 3 is
// stored first, versions 2 and 3 then get that copy back, and version 4 replaces it.
TEST_F(CloudSaveSyncTest, RealServiceStoresThenAnswersNewerCopies) {
    // The server is given the same key that SetUp gives the client.
    test::ServerProcess server(std::map<std::string, std::string>{{"KAVREL_SERVER_API_KEY", "game-key"}});
    Config::Set("service_url", server.BaseUrl());

    // Nothing there: ours is stored and comes back as the result.
    Result first = Sync(R"({"Coins":7000,"VersionSave":3})", 3);
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.success) << first.text;
    EXPECT_EQ(first.text, R"({"Coins":7000,"VersionSave":3})");
    EXPECT_FALSE(TransferFileExists());

    // An older device gets the stored copy instead of uploading its own.
    Result older = Sync(R"({"Coins":10,"VersionSave":2})", 2);
    EXPECT_TRUE(older.success) << older.text;
    EXPECT_EQ(older.text, R"({"Coins":7000,"VersionSave":3})");

    // The same version again gets the stored copy too: storing it would be refused.
    Result same = Sync(R"({"Coins":11,"VersionSave":3})", 3);
    EXPECT_TRUE(same.success) << same.text;
    EXPECT_EQ(same.text, R"({"Coins":7000,"VersionSave":3})");

    // Only a higher version is stored.
    Result next = Sync(R"({"Coins":12,"VersionSave":4})", 4);
    EXPECT_TRUE(next.success) << next.text;
    EXPECT_EQ(next.text, R"({"Coins":12,"VersionSave":4})");
    EXPECT_FALSE(TransferFileExists());
}

TEST_F(CloudSaveSyncTest, RequestsCarryTheFieldsInOrder) {
    // An empty fetch answer means that the service has no copy, so the sync goes on to store. An
    // empty store answer means accepted, and the result is then our own document. That makes two
    // requests.
    auto server = Service(Answer{});
    Result r = Sync(R"({"Coins":1})", 12);
    ASSERT_TRUE(r.success) << r.text;
    auto seen = server->requests();
    // A hard stop, because the loop below indexes seen by position.
    ASSERT_EQ(seen.size(), 2u);

    struct Expect {
        std::string name, value;
        bool file = false;
    };
    std::string user = Device::uniqueIdentifier();
    // The first form is the fetch and the second the store. The version passed to Sync (12)
    // travels as the timestamp, which comes last in the fetch but third in the store. Only the
    // document itself is sent as a file part.
    std::vector<std::vector<Expect>> forms = {
        {{"apiKey", "game-key"},
         {"getFile", "kavrelData.txt"},
         {"user", user},
         {"nickname", "Kavrel_Player"},
         {"timestamp", "12"}},
        {{"apiKey", "game-key"},
         {"putFile", "kavrelData.txt"},
         {"timestamp", "12"},
         {"user", user},
         {"nickname", "Kavrel_Player"},
         {"data", R"({"Coins":1})", true}},
    };
    for (size_t i = 0; i < forms.size(); ++i) {
        EXPECT_EQ(seen[i].method, "POST");
        EXPECT_EQ(seen[i].target, "/kavrel/ES3Cloud.php");
        auto parts = test::SplitMultipart(seen[i].body, seen[i].header("Content-Type"));
        // The part counts must match before the inner loop, which uses the same index for both
        // lists.
        ASSERT_EQ(parts.size(), forms[i].size()) << i;
        for (size_t j = 0; j < parts.size(); ++j) {
            EXPECT_EQ(parts[j].name, forms[i][j].name) << i;
            EXPECT_EQ(parts[j].value, forms[i][j].value) << forms[i][j].name;
            EXPECT_EQ(parts[j].isFile, forms[i][j].file) << forms[i][j].name;
            if (forms[i][j].file) {
                EXPECT_EQ(parts[j].fileName, "data.dat");
                EXPECT_EQ(parts[j].contentType, "multipart/form-data");
            }
        }
    }
}

TEST_F(CloudSaveSyncTest, AnswersBecomeTheResultOrTheExactErrorText) {
    // requests tells how far the sync got: 1 means it ended with the fetch, 2 means it went on to
    // the store.
    struct Case {
        const char* name;
        Answer fetch, store;
        bool success;
        std::string text;
        size_t requests;
    };
    const std::string newer = R"({"Coins":99999,"VersionSave":9})";
    // A fetch body becomes the result and ends the sync. A store body is a refusal and gets the
    // prefix "Server error: ". With an error status, the body is passed on unchanged, down to its
    // final newline, and a message with the status number stands in when there is no body.
    for (const Case& c : {
             Case{"newer copy on the service", Answer{.body = newer}, {}, true, newer, 1},
             Case{"store refused with a reason", Answer{}, Answer{.body = "version 4 is not newer"}, false,
                  "Server error: version 4 is not newer", 2},
             Case{"500 without a body",
                  Answer{.status = 500},
                  {},
                  false,
                  "Server returned 500 error with no message",
                  1},
             Case{"503 on the store", Answer{}, Answer{.status = 503}, false,
                  "Server returned 503 error with no message", 2},
             Case{"401 with a body",
                  Answer{.status = 401, .body = "invalid API key\n"},
                  {},
                  false,
                  "invalid API key\n",
                  1},
         }) {
        auto server = Service(c.fetch, c.store);
        Result r = Sync(R"({"Coins":5000,"VersionSave":4})", 4);
        EXPECT_EQ(r.calls, 1) << c.name;
        EXPECT_EQ(r.success, c.success) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(server->requests().size(), c.requests) << c.name;
        EXPECT_FALSE(TransferFileExists()) << c.name;
    }
}

TEST_F(CloudSaveSyncTest, TransportFailuresNameTheTransportsMessage) {
    // A server is started only to learn a port number. It closes at the end of the block, so
    // nothing listens there when the sync tries to connect.
    int port;
    {
        LoopbackServer gone([](const SeenRequest&) { return Answer{}; });
        port = gone.port();
    }
    Config::Set("service_url", "https://127.0.0.1:" + std::to_string(port));
    Result refused = Sync("{}", 1);
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.text.starts_with("Error: ")) << refused.text;
    // The prefix "Error: " is 7 characters long, so a longer text proves that a message follows
    // it.
    EXPECT_GT(refused.text.size(), 7u);

    // A certificate nobody vouches for is a transport failure too.
    Config::Unset("ca_file");
    // The server still presents the test certificate, but without ca_file the client has no reason
    // to accept it.
    auto server = Service(Answer{});
    Result untrusted = Sync("{}", 1);
    EXPECT_FALSE(untrusted.success);
    EXPECT_TRUE(untrusted.text.starts_with("Error: SSL certificate problem")) << untrusted.text;
    // The TLS handshake fails before any form is sent, so the server sees neither the key nor the
    // document.
    EXPECT_TRUE(server->requests().empty());
    EXPECT_FALSE(TransferFileExists());
}

TEST_F(CloudSaveSyncTest, TheTransferFileHoldsOurDocumentWhileTheFetchRuns) {
    // Stays empty unless the handler runs, so the comparison below also fails when no request
    // arrived. It and file are declared before the server, which uses them by reference, and so
    // they outlive it.
    std::optional<std::string> during;
    const auto& certs = test::TestCerts::Get();
    std::string file = (fs::path(engine.dir()) / "kavrelData.txt").string();
    // A stale file from a sync cut short is replaced, not appended to.
    test::WriteText(file, "left over from last time, much longer than the document");
    LoopbackServer server(
        [&](const SeenRequest&) {
            // Read while the client is still waiting for this answer, which is the moment the file
            // has to hold our document.
            during = test::ReadText(file);
            return Answer{.body = "newer"};
        },
        certs.cert.string(), certs.key.string());
    Config::Set("service_url", server.url() + "/");  // a trailing slash is not doubled
    Result r = Sync(R"({"Coins":1})", 1);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.text, "newer");
    EXPECT_EQ(during, R"({"Coins":1})");
    // The fetch was answered with a copy, so no store follows.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/kavrel/ES3Cloud.php");
    EXPECT_FALSE(TransferFileExists());
}

TEST_F(CloudSaveSyncTest, MissingOrPlainSettingsFailWithoutContactingAnyone) {
    // A working server is kept running so that a sync which did try to connect would be counted.
    auto server = Service(Answer{});
    struct Case {
        const char* name;
        std::string url, key;
        std::string text;
    };
    // Each case sets both the address and the key, so none depends on what the one before left
    // behind. The plain http case uses the live server's port, so an attempt would really reach
    // it.
    for (const Case& c :
         {Case{"no address", "", "game-key", "Error: no service address is configured (service_url)"},
          Case{"plain http", "http://127.0.0.1:" + std::to_string(server->port()), "game-key",
               "Error: the service address must start with https://"},
          Case{"no key", server->url(), "", "Error: no API key is configured (api_key or api_key_file)"}}) {
        Config::Set("service_url", c.url);
        Config::Set("api_key", c.key);
        Result r = Sync("{}", 1);
        EXPECT_FALSE(r.success) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
    }
    // Counting connections is stricter than counting requests: one that was opened and sent
    // nothing would show up too.
    EXPECT_EQ(server->connections(), 0);
    EXPECT_FALSE(TransferFileExists());
}

TEST_F(CloudSaveSyncTest, ARedirectIsAFailureAndIsNotFollowed) {
    const auto& certs = test::TestCerts::Get();
    // The target is a working server with the accepted certificate, so a redirect that was
    // followed would get through and be counted.
    LoopbackServer elsewhere([](const SeenRequest&) { return Answer{}; }, certs.cert.string(),
                             certs.key.string());
    struct Case {
        const char* name;
        std::string to;
    };
    for (const Case& c :
         {Case{"to plain http", "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/x"},
          Case{"to https", elsewhere.url("/x")}}) {
        // Under HTTP a 307 asks for the same method and body again, so following it would hand the
        // key and the document to the other address.
        auto server = Service(Answer{.status = 307, .headers = {{"Location", c.to}}});
        Result r = Sync(R"({"Coins":1})", 1);
        EXPECT_FALSE(r.success) << c.name;
        EXPECT_EQ(r.text, "Error: the service answered 307 redirecting to \"" + c.to +
                              "\"; cloud save follows no redirect")
            << c.name;
        EXPECT_EQ(server->requests().size(), 1u) << c.name;  // no store after it either
        EXPECT_FALSE(TransferFileExists()) << c.name;
    }
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(CloudSaveSyncTest, DocumentsAreBoundedEachWay) {
    // The default bound: a service answering a huge copy costs a clear error, not the memory.
    auto huge = Service(Answer{.body = std::string((4u << 20) + 1, '{')});
    Result received = Sync(R"({"Coins":1})", 1);
    EXPECT_FALSE(received.success);
    EXPECT_EQ(received.text, "Error: The answer is larger than the limit of 4194304 bytes");
    EXPECT_FALSE(TransferFileExists());

    // The setting; our own document past it is not sent.
    Config::Set("cloud_save_max_bytes", "1000");
    auto server = Service(Answer{});
    Result sent = Sync(std::string(1001, ' '), 1);
    EXPECT_FALSE(sent.success);
    EXPECT_EQ(sent.text, "Error: the save is larger than the limit of 1000 bytes (cloud_save_max_bytes)");
    // The size is checked before the fetch, so an oversized save opens no connection at all.
    EXPECT_EQ(server->connections(), 0);
    // The limit itself is allowed: 1000 bytes pass where 1001 failed.
    Result fits = Sync(std::string(1000, ' '), 1);
    EXPECT_TRUE(fits.success) << fits.text;
    EXPECT_FALSE(TransferFileExists());
}

TEST_F(CloudSaveSyncTest, SyncsAskedForTogetherRunOneAfterTheOther) {
    // Atomic because the handler may run on other threads than the test's.
    std::atomic<int> inFlight{0}, most{0};
    const auto& certs = test::TestCerts::Get();
    LoopbackServer server(
        [&](const SeenRequest&) {
            // Counts the requests being handled at this moment and keeps the highest count. The
            // pause holds each request open for 30 ms, so syncs running side by side would overlap
            // and push the count to 2 or more.
            int now = ++inFlight;
            most = std::max(most.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            --inFlight;
            return Answer{};
        },
        certs.cert.string(), certs.key.string());
    Config::Set("service_url", server.url());
    // Sized before the syncs start, because the callbacks write into its elements by index.
    std::vector<Result> results(3);
    for (int i = 0; i < 3; ++i)
        CloudSync::Instance().Sync(
            [&results, i](bool ok, const std::string& text) {
                ++results[i].calls;
                results[i].success = ok;
                results[i].text = text;
            },
            "{\"n\":" + std::to_string(i) + "}", i + 1, "Kavrel_Player");
    // Waiting for the last one is enough: the syncs run in the order they were asked for, so the
    // first two must have answered by then.
    StepUntil([&] { return results[2].calls > 0; }, 20);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i].calls, 1) << i;
        EXPECT_TRUE(results[i].success) << i;
        EXPECT_EQ(results[i].text, "{\"n\":" + std::to_string(i) + "}") << i;  // each kept its own document
    }
    EXPECT_EQ(most.load(), 1);
    // Three syncs, each with an empty fetch followed by a store, make 3 * 2 = 6 requests.
    EXPECT_EQ(server.requests().size(), 6u);
}

}  // namespace
