// Web requests against real sockets on loopback: a scripted server for odd answers and a test
// CA for HTTPS.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/http/Http.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

using test::Answer;
using test::LoopbackServer;
using test::SeenRequest;

// Each test starts its own scripted server, builds a request and lets Finish run the engine until
// the answer is in. Config is shared by the whole process, so it is reset on both sides of a test:
// a ca_file or http_max_body_bytes set by one test would otherwise change how the next one's
// requests behave.
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override { Config::Reset(); }
    void TearDown() override { Config::Reset(); }

    // Steps frames until the request is done. The short sleep keeps game time close to real
    // time, as on a phone.
    bool Finish(HttpRequest& req, double realSeconds = 10, std::function<void()> eachFrame = {}) {
        // Sending happens here, so callers pass a request that is configured but not yet sent.
        req.Send();
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!req.isDone() && std::chrono::steady_clock::now() < until) {
            engine->Step();
            // Runs after every step, including the one that completes the request, so a callback
            // that cares only about requests in flight has to check isDone() itself.
            if (eachFrame) eachFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // False means the real-time limit passed first. Tests assert on it, so a request that
        // hangs fails its test instead of blocking the run.
        return req.isDone();
    }

    std::string path(const std::string& name) const { return engine.dir() + "/" + name; }

    test::TestEngine engine;
};

// Binary mode keeps the bytes exact. A missing file reads as an empty string, so comparing with
// non-empty content also fails when the file is not there.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The cast keeps
// the low eight bits, so any byte value can turn up, NUL and line ends included.
std::string RandomBytes(size_t n) {
    std::mt19937 rng(42);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

TEST_F(HttpTest, GetReadsStatusBodyAndHeaders) {
    LoopbackServer server([](const SeenRequest&) {
        return Answer{.status = 200, .body = "hello", .headers = {{"X-Kavrel", "yes"}}};
    });
    auto req = HttpRequest::Get(server.url("/kavrel/ping?x=1")).SetHeader("X-Test", "42");
    ASSERT_TRUE(Finish(req));
    EXPECT_TRUE(req.succeeded());
    EXPECT_EQ(req.error(), "");
    EXPECT_EQ(req.status(), 200);
    EXPECT_EQ(req.body(), "hello");
    // The server sent "X-Kavrel"; the lower-case lookup shows that header names match whatever
    // their case.
    EXPECT_EQ(req.header("x-kavrel"), "yes");
    // The script sets no length itself: the server derives it from the body, and "hello" is 5
    // bytes.
    EXPECT_EQ(req.header("Content-Length"), "5");
    EXPECT_FLOAT_EQ(req.progress(), 1.0f);

    auto seen = server.requests();
    // Exactly one request, so nothing was silently retried or sent twice.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/kavrel/ping?x=1");
    EXPECT_EQ(seen[0].header("X-Test"), "42");
    EXPECT_TRUE(seen[0].header("User-Agent").starts_with("Kavrel/"));
}

TEST_F(HttpTest, FormPostEncodesFieldsInOrder) {
    LoopbackServer server([](const SeenRequest&) { return Answer{}; });
    auto req = HttpRequest::PostForm(server.url("/kavrel/gifts.php"),
                                     {{"code", "a b&c=d"}, {"user", "ب"}, {"empty", ""}});
    ASSERT_TRUE(Finish(req));
    EXPECT_TRUE(req.succeeded());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // A space becomes %20 rather than a plus sign, and & and = inside a value are escaped so they
    // can't be taken for separators. The Arabic letter is two bytes in UTF-8, hence %D8%A8, and an
    // empty value still keeps its name and equals sign.
    EXPECT_EQ(seen[0].body, "code=a%20b%26c%3Dd&user=%D8%A8&empty=");
}

TEST_F(HttpTest, MultipartKeepsFieldOrderAndFileParts) {
    LoopbackServer server([](const SeenRequest&) { return Answer{}; });
    // A line break followed by dashes resembles the start of a multipart boundary, and the NUL
    // would cut short anything that treats the content as a C string. Both have to arrive
    // unchanged.
    static const char raw[] = "{\"Coins\":1}\r\n--not-a-boundary\0end";
    std::string bytes(raw, sizeof raw - 1);  // the NUL inside is part of the file
    WebForm form;
    form.AddField("apiKey", "k")
        .AddField("putFile", "kavrelData.txt")
        .AddField("timestamp", "7")
        .AddField("user", "device")
        .AddField("nickname", "Kavrel_Player")
        .AddBinaryData("data", bytes, "data.dat", "multipart/form-data");
    auto req = HttpRequest::Post(server.url("/kavrel/ES3Cloud.php"), form);
    ASSERT_TRUE(Finish(req));
    ASSERT_TRUE(req.succeeded()) << req.error();

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Expect"), "");  // no "100-continue" round trip before the body
    // The boundary that separates the parts is named in the Content-Type header, so the splitter
    // needs that as well as the body.
    auto parts = test::SplitMultipart(seen[0].body, seen[0].header("Content-Type"));
    ASSERT_EQ(parts.size(), 6u);
    std::vector<std::string> names = {"apiKey", "putFile", "timestamp", "user", "nickname", "data"};
    std::vector<std::string> values = {"k", "kavrelData.txt", "7", "device", "Kavrel_Player", bytes};
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].name, names[i]);
        EXPECT_EQ(parts[i].value, values[i]) << names[i];
        // Only the last part, index 5, was added as binary data; the five text fields must not be
        // presented as files.
        EXPECT_EQ(parts[i].isFile, i == 5) << names[i];
    }
    EXPECT_EQ(parts[5].fileName, "data.dat");
    EXPECT_EQ(parts[5].contentType, "multipart/form-data");
    EXPECT_EQ(parts[0].contentType, "");
}

TEST_F(HttpTest, ErrorStatusesAreAnswersNotTransportFailures) {
    struct Case {
        int status;
        std::string body;
    };
    // error() speaks of the transport and status() of the server's answer. A 404 or 500 that
    // arrives whole leaves error() empty and keeps its body readable, even when that body is
    // empty, yet succeeded() is still false.
    for (const Case& c : {Case{404, "no such file"}, Case{500, ""}, Case{503, "storage unavailable\n"}}) {
        // The handler refers to the loop's case directly. That holds because the server is
        // destroyed at the end of each pass, while the case is still alive.
        LoopbackServer server([&](const SeenRequest&) { return Answer{.status = c.status, .body = c.body}; });
        auto req = HttpRequest::Post(server.url("/x"), WebForm().AddField("a", "b"));
        ASSERT_TRUE(Finish(req));
        EXPECT_EQ(req.error(), "") << c.status;
        EXPECT_EQ(req.status(), c.status);
        EXPECT_EQ(req.body(), c.body);
        EXPECT_FALSE(req.succeeded());
    }
}

TEST_F(HttpTest, TimeOutEndsAStalledRequest) {
    LoopbackServer server([](const SeenRequest&) { return Answer{.neverAnswer = true}; });
    // The request's own limit of 0.3 s is far below the 5 s given to Finish, so it is the request
    // that ends the wait. The later bound of 3 s leaves room for a slow machine.
    auto req = HttpRequest::Get(server.url("/stall")).SetTimeout(0.3f);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Finish(req, 5));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(req.timedOut()) << req.error();
    EXPECT_NE(req.error().find("timed out"), std::string::npos) << req.error();
    // No status line ever came, so the status stays at 0.
    EXPECT_EQ(req.status(), 0);
    EXPECT_FALSE(req.succeeded());
    EXPECT_LT(took, 3.0);
}

TEST_F(HttpTest, ConnectTimeOutEndsAnUnansweredConnect) {
    // A listener that never accepts, with its one-slot queue already taken: further handshakes
    // get no answer.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, which makes the system pick a free one; getsockname then reads
    // back which it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 0), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, so connect returns at once even when the handshake gets no answer; a
        // blocking socket could hang the test here.
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(f);
    }
    // Gives the fillers' handshakes time to settle, so that the queue is full before the request
    // tries to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The overall limit of 10 s is longer than the 5 s Finish waits, so only the connect limit of
    // 0.3 s can end this request in time.
    auto req = HttpRequest::Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/")
                   .SetConnectTimeout(0.3f)
                   .SetTimeout(10);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Finish(req, 5));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(req.timedOut()) << req.error();
    EXPECT_FALSE(req.error().empty());
    EXPECT_LT(took, 3.0);
    // The fillers stay open until the request is over: closing them sooner could free the queue
    // and let the connection through.
    for (int f : fillers) close(f);
    close(fd);
}

TEST_F(HttpTest, RefusedConnectionIsATransportFailure) {
    int port;
    {
        // Starting a server and letting it go yields a port that was just free and has no listener
        // any more, so the connect is refused rather than left unanswered.
        LoopbackServer gone([](const SeenRequest&) { return Answer{}; });
        port = gone.port();
    }
    auto req = HttpRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(Finish(req));
    EXPECT_FALSE(req.error().empty());
    // A refusal comes back at once and must not be reported as a timeout, though both leave an
    // error text and status 0.
    EXPECT_FALSE(req.timedOut());
    EXPECT_EQ(req.status(), 0);
}

TEST_F(HttpTest, OnlyWebAddressesAreFetched) {
    for (std::string url : {"file:///etc/hostname", "ftp://127.0.0.1/", "not a url", ""}) {
        auto req = HttpRequest::Get(url);
        // Even an address that is turned down has to reach isDone() after Send, or code waiting on
        // the request would never go on.
        ASSERT_TRUE(Finish(req));
        EXPECT_FALSE(req.error().empty()) << url;
        // For the file address, an empty body shows that the local file's content was not handed
        // out.
        EXPECT_EQ(req.body(), "") << url;
    }
}

TEST_F(HttpTest, HttpsIsCheckedAgainstTheSystemAndTheConfiguredCa) {
    const auto& certs = test::TestCerts::Get();
    // A second authority that did not sign the server's certificate.
    test::TempDir other;
    // The command changes into the temporary directory first, so the key and the certificate are
    // both written there and go away with it. It needs the openssl tool on the path.
    std::string cmd = "cd '" + other.path().string() +
                      "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                      " -keyout ca.key -out ca.pem -days 2 -subj /CN=someone-else >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Despite its name the file has content: it can be read but holds no certificate, which keeps
    // this case apart from the missing file.
    test::WriteText(other.path() / "empty.pem", "not a certificate\n");

    LoopbackServer server([](const SeenRequest&) { return Answer{.body = "secure"}; }, certs.cert.string(),
                          certs.key.string());
    struct Case {
        std::string caFile;
        bool ok;
        std::string why;  // part of the error text
    };
    // With no ca_file the system's authorities decide, and they don't know the test CA. Naming the
    // test CA makes the same server acceptable. The other three rows name a wrong authority, a
    // file without a certificate and a file that doesn't exist; each must fail with its own error
    // text rather than fall back to accepting the server.
    for (const Case& c : {Case{"", false, "certificate"}, Case{certs.ca.string(), true, ""},
                          Case{(other.path() / "ca.pem").string(), false, "certificate"},
                          Case{(other.path() / "empty.pem").string(), false, "No certificate in the CA file"},
                          Case{(other.path() / "missing.pem").string(), false, "Cannot read the CA file"}}) {
        if (c.caFile.empty())
            Config::Unset("ca_file");
        else
            Config::Set("ca_file", c.caFile);
        auto req = HttpRequest::Get(server.url("/")).SetTimeout(5);
        ASSERT_TRUE(Finish(req));
        EXPECT_EQ(req.succeeded(), c.ok) << c.caFile << ": " << req.error();
        EXPECT_EQ(req.body(), c.ok ? "secure" : "") << c.caFile;
        if (!c.ok) {
            EXPECT_NE(req.error().find(c.why), std::string::npos) << c.caFile << ": " << req.error();
            EXPECT_EQ(req.status(), 0) << c.caFile;
        }
    }
    // The unsigned attempts never reached a request.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A redirect could take the request's body (a key, a device id) to a plain address.
TEST_F(HttpTest, RedirectsNeverLeaveHttpsForPlainHttp) {
    const auto& certs = test::TestCerts::Get();
    Config::Set("ca_file", certs.ca.string());
    LoopbackServer plain([](const SeenRequest&) { return Answer{.body = "in the clear"}; });
    LoopbackServer secure([](const SeenRequest&) { return Answer{.body = "still secure"}; },
                          certs.cert.string(), certs.key.string());
    struct Case {
        const char* name;
        bool fromHttps;
        std::string to;
        bool followed;
    };
    // The three rows cover downgrade, https throughout and plain throughout. Only the step from
    // https to http is refused, so following redirects as such still works.
    for (const Case& c : {Case{"https to http", true, plain.url("/landing"), false},
                          Case{"https to https", true, secure.url("/landing"), true},
                          Case{"http to http", false, plain.url("/landing"), true}}) {
        auto redirect = [&](const SeenRequest&) {
            // Status 307 keeps the method and the body, so a client that follows it sends the
            // form, apiKey included, to the new address.
            return Answer{.status = 307, .headers = {{"Location", c.to}}};
        };
        // Without a certificate and key the server speaks plain HTTP.
        LoopbackServer from(redirect, c.fromHttps ? certs.cert.string() : "",
                            c.fromHttps ? certs.key.string() : "");
        // The plain server is shared by all rows, so its count is compared with its value before
        // this request. Connections are counted, not requests: even one that was opened and never
        // used would show up.
        int plainBefore = plain.connections();
        auto req = HttpRequest::PostForm(from.url("/kavrel/ES3Cloud.php"), {{"apiKey", "secret"}});
        ASSERT_TRUE(Finish(req)) << c.name;
        EXPECT_EQ(req.succeeded(), c.followed) << c.name << ": " << req.error();
        if (c.followed) {
            // 200 comes from the landing server, so the answer is the target's and not the 307
            // itself.
            EXPECT_EQ(req.status(), 200) << c.name;
        } else {
            EXPECT_FALSE(req.error().empty()) << c.name;
            EXPECT_EQ(plain.connections(), plainBefore) << c.name;
        }
    }

    // Told not to follow, the redirect itself is the answer.
    LoopbackServer from(
        [&](const SeenRequest&) {
            return Answer{.status = 307, .headers = {{"Location", secure.url("/")}}};
        },
        certs.cert.string(), certs.key.string());
    // The https row above already reached this server, so the check is that the count doesn't
    // grow, not that it is zero.
    size_t seen = secure.requests().size();
    auto req = HttpRequest::PostForm(from.url("/"), {{"apiKey", "secret"}}).SetFollowRedirects(false);
    ASSERT_TRUE(Finish(req));
    // An unfollowed redirect is an ordinary answer: no error, with its status and Location left
    // for the caller to read.
    EXPECT_EQ(req.error(), "");
    EXPECT_EQ(req.status(), 307);
    EXPECT_EQ(req.header("Location"), secure.url("/"));
    EXPECT_EQ(secure.requests().size(), seen);
}

// Chunked, so no length is known before the body comes.
std::string Chunked(const std::string& body) {
    char head[32];
    // Chunk sizes are written in hexadecimal: 5000 bytes gives "1388" and a line end. The longest
    // 64-bit size takes 16 digits, so the buffer has room to spare.
    std::snprintf(head, sizeof head, "%zx\r\n", body.size());
    // The chunk's data ends with its own line break, and the chunk of size zero after it marks the
    // end of the body.
    return head + body + "\r\n0\r\n\r\n";
}

TEST_F(HttpTest, AnswersKeptInMemoryAreBounded) {
    struct Case {
        const char* name;
        std::string limit;  // the setting; empty: the default
        size_t bytes;
        bool chunked;
        bool ok;
        std::string error;
    };
    // The limit is inclusive: exactly 4194304 bytes (4 << 20) pass and one more fails. The
    // declared row can be judged by its length header, while the streamed one shows its size only
    // as the bytes come in, so both ways of noticing are covered.
    for (const Case& c : {Case{"default, just fits", "", 4u << 20, false, true, ""},
                          Case{"default, declared too large", "", (4u << 20) + 1, false, false,
                               "The answer is larger than the limit of 4194304 bytes"},
                          Case{"set, fits", "1000", 1000, true, true, ""},
                          Case{"set, streamed too large", "1000", 5000, true, false,
                               "The answer is larger than the limit of 1000 bytes"}}) {
        if (c.limit.empty())
            Config::Unset("http_max_body_bytes");
        else
            Config::Set("http_max_body_bytes", c.limit);
        std::string body(c.bytes, 'k');
        LoopbackServer server([&](const SeenRequest&) {
            Answer a{.body = c.chunked ? Chunked(body) : body};
            // In HTTP, Transfer-Encoding takes precedence over Content-Length, so the 0 here tells
            // the client nothing about the body's real size.
            if (c.chunked) a.headers = {{"Transfer-Encoding", "chunked"}, {"Content-Length", "0"}};
            return a;
        });
        auto req = HttpRequest::Get(server.url("/big"));
        ASSERT_TRUE(Finish(req)) << c.name;
        EXPECT_EQ(req.succeeded(), c.ok) << c.name << ": " << req.error();
        EXPECT_EQ(req.error(), c.error) << c.name;
        // A refused answer leaves no partial body behind: the size is 0, not the part that fitted.
        EXPECT_EQ(req.body().size(), c.ok ? c.bytes : 0u) << c.name;
    }

    // A download goes to disk and has no bound unless asked for one.
    Config::Set("http_max_body_bytes", "1000");
    LoopbackServer server([](const SeenRequest&) { return Answer{.body = std::string(5000, 'd')}; });
    auto whole = HttpRequest::Download(server.url("/map"), path("map"));
    ASSERT_TRUE(Finish(whole));
    EXPECT_TRUE(whole.succeeded()) << whole.error();
    EXPECT_EQ(fs::file_size(path("map")), 5000u);
    auto bounded = HttpRequest::Download(server.url("/map"), path("map2")).SetMaxBodyBytes(4000);
    ASSERT_TRUE(Finish(bounded));
    EXPECT_EQ(bounded.error(), "The answer is larger than the limit of 4000 bytes");
    EXPECT_FALSE(fs::exists(path("map2")));
    // Without a temporary name of its own, a download writes to the final name with ".part" added.
    // That file has to go too.
    EXPECT_FALSE(fs::exists(path("map2.part")));
}

TEST_F(HttpTest, DownloadStreamsToATemporaryFileThenRenames) {
    const std::string body = RandomBytes(256 * 1024);
    LoopbackServer server([&](const SeenRequest&) {
        // 256 KiB in pieces of 16 KiB is 16 pieces, and with the pauses the transfer lasts about
        // 0.3 s. That spreads it over many frames, so the callback can catch it half done.
        return Answer{.body = body, .chunkBytes = 16 * 1024, .chunkPauseSeconds = 0.02};
    });
    fs::create_directories(path("Maps"));
    std::string final = path("Maps/map1v8"), temp = path("Maps/map1v8temp");
    // The temporary name is given here, in place of the default one.
    auto req = HttpRequest::Download(server.url("/kavrel/maps/map1v8"), final, temp);

    std::vector<float> seen;
    bool sawTempOnly = false;
    ASSERT_TRUE(Finish(req, 20, [&] {
        // By the frame that completes the request the file has its final name, so only frames in
        // flight are sampled.
        if (req.isDone()) return;
        seen.push_back(req.progress());
        if (req.progress() > 0 && fs::exists(temp) && !fs::exists(final)) sawTempOnly = true;
    }));
    ASSERT_TRUE(req.succeeded()) << req.error();
    EXPECT_TRUE(sawTempOnly);
    // Progress may stand still between frames but must not go back, and at least one sample has to
    // fall in the middle, so a jump from 0 to 1 fails.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0.1f && p < 0.9f; }));
    EXPECT_FLOAT_EQ(req.progress(), 1.0f);
    EXPECT_EQ(req.downloadedBytes(), body.size());
    EXPECT_EQ(req.contentLength(), static_cast<int64_t>(body.size()));
    // The bytes went to disk, so none are kept in memory as well.
    EXPECT_EQ(req.body(), "");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(ReadFile(final), body);
}

TEST_F(HttpTest, FailedDownloadsLeaveNothingUnderTheFinalName) {
    struct Case {
        const char* name;
        Answer answer;
        bool transportError;
    };
    const std::string body = RandomBytes(64 * 1024);
    // The first two rows are complete answers with an error status, and the third breaks off after
    // 20000 of 65536 bytes. Only the broken one is a transport error, but none of them may replace
    // the file.
    for (const Case& c : {Case{"not found", Answer{.status = 404, .body = "no map"}, false},
                          Case{"server error", Answer{.status = 500}, false},
                          Case{"cut short", Answer{.body = body, .cutAfterBytes = 20000}, true}}) {
        LoopbackServer server([&](const SeenRequest&) { return c.answer; });
        std::string final = path("map"), temp = path("map.part");
        // An older file under the final name has to survive every kind of failure, so a failed
        // update doesn't cost the player the working copy.
        test::WriteText(final, "the copy we already had");
        auto req = HttpRequest::Download(server.url("/map"), final);
        ASSERT_TRUE(Finish(req)) << c.name;
        EXPECT_FALSE(req.succeeded()) << c.name;
        EXPECT_EQ(!req.error().empty(), c.transportError) << c.name << ": " << req.error();
        if (!c.transportError) {
            EXPECT_EQ(req.status(), c.answer.status) << c.name;
            // The body of an error answer is kept readable even on a download, rather than being
            // written to the file.
            EXPECT_EQ(req.body(), c.answer.body) << c.name;
        }
        EXPECT_FALSE(fs::exists(temp)) << c.name;
        EXPECT_EQ(ReadFile(final), "the copy we already had") << c.name;
    }
}

TEST_F(HttpTest, AbortingOrDroppingADownloadDeletesTheTemporaryFile) {
    const std::string body = RandomBytes(512 * 1024);
    LoopbackServer server([&](const SeenRequest& r) {
        // 512 KiB in pieces of 8 KiB makes 64 pieces: about 1.3 s on the slow path, long enough to
        // be stopped midway, and about 0.13 s on the other, which is meant to finish.
        double pause = r.target == "/slow" ? 0.02 : 0.002;
        return Answer{.body = body, .chunkBytes = 8 * 1024, .chunkPauseSeconds = pause};
    });
    std::string final = path("big"), temp = path("big.part");
    auto waitForBytes = [&](HttpRequest& req) {
        // Returns with the transfer under way and the temporary file on disk, the state that both
        // ways of stopping start from.
        req.Send();
        while (req.downloadedBytes() == 0) engine->Step();
        EXPECT_TRUE(fs::exists(temp));
    };
    {
        auto req = HttpRequest::Download(server.url("/slow"), final);
        waitForBytes(req);
        req.Abort();
        // No frame is stepped after Abort: the request is done, and its file gone, by the time the
        // call returns.
        EXPECT_TRUE(req.isDone());
        EXPECT_EQ(req.error(), "Request aborted");
        EXPECT_FALSE(fs::exists(temp));
    }
    {
        // Started again at once, as the download button allows: the stopped one's clean-up
        // must not touch the new file.
        auto again = HttpRequest::Download(server.url("/fast"), final);
        ASSERT_TRUE(Finish(again));
        EXPECT_TRUE(again.succeeded()) << again.error();
        EXPECT_EQ(ReadFile(final), body);
    }
    {
        auto req = HttpRequest::Download(server.url("/slow"), final);
        waitForBytes(req);
    }  // the last copy goes: the download stops
    EXPECT_FALSE(fs::exists(temp));
    // Further frames give any late clean-up the chance to run before the finished file is checked.
    engine->StepFrames(5);
    EXPECT_EQ(ReadFile(final), body);  // the finished copy is left alone
}

struct Fetcher : Component {
    std::string url;
    bool done = false;
    long status = 0;
    std::string body;
    // The request is a local of the coroutine, so it lives on in the coroutine's frame while the
    // wait is suspended. done is set last: once the test sees it, status and body are already
    // filled in.
    Routine Fetch() {
        auto req = HttpRequest::Get(url);
        co_await req;
        status = req.status();
        body = req.body();
        done = true;
    }
    void Start() override { StartRoutine(Fetch()); }
};

TEST_F(HttpTest, RoutineWaitsForTheAnswer) {
    LoopbackServer server([](const SeenRequest&) { return Answer{.status = 201, .body = "made"}; });
    // The builder runs when the scene is loaded, not here, and it refers to the local server. The
    // server therefore has to outlive the registration, which is removed at the end of the test.
    SceneManager::Register("HttpRoutine",
                           [&](Scene& s) { s.add("Fetcher").add<Fetcher>().url = server.url("/"); });
    SceneManager::LoadScene("HttpRoutine");
    // One step brings the loaded scene in, so the object can be found by name.
    engine->Step();
    auto* f = FindObject("Fetcher")->get<Fetcher>();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!f->done && std::chrono::steady_clock::now() < until) {
        engine->Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(f->done);
    EXPECT_EQ(f->status, 201);
    EXPECT_EQ(f->body, "made");
    SceneManager::Unregister("HttpRoutine");
}

}  // namespace
