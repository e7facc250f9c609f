// The map bundles on the real service: whole files, HEAD, byte ranges, ETags, names that are
// never paths, the counters, and a large file streamed without being held in memory.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/ServerHarness.hpp"

using namespace kavrel::test;

namespace {

struct Answer {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names lower-case
    std::string error;
};

size_t KeepBody(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}
size_t KeepHeader(char* data, size_t size, size_t n, void* out) {
    std::string line(data, size * n);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
    }
    return size * n;
}

Answer Fetch(const ServerProcess& server, const std::string& path,
             const std::vector<std::string>& headers = {}, bool head = false) {
    Answer a;
    CURL* c = curl_easy_init();
    std::string url = server.BaseUrl() + path;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, TestCerts::Get().ca.string().c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &a.headers);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    if (head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) a.error = curl_easy_strerror(rc);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return a;
}

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class MapDownloadTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        fs::create_directories(maps.path() / "maps");
        bytes.resize(300000);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        WriteText(maps.path() / "maps" / "map1v8", bytes);
        std::map<std::string, std::string> env = {
            {"KAVREL_SERVER_MAPS_DIR", (maps.path() / "maps").string()}};
        if (!GetParam())
            env.insert({{"KAVREL_SERVER_TLS_CERT", ""},
                        {"KAVREL_SERVER_TLS_KEY", ""},
                        {"KAVREL_SERVER_PLAIN_HTTP", "1"}});
        server = std::make_unique<ServerProcess>(env);
    }
    TempDir maps;
    std::string bytes;
    std::unique_ptr<ServerProcess> server;
};

INSTANTIATE_TEST_SUITE_P(Transports, MapDownloadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "tls" : "plain"; });

TEST_P(MapDownloadTest, ServesTheWholeFileItsLengthAndHead) {
    Answer a = Fetch(*server, "/kavrel/maps/map1v8");
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, bytes);
    EXPECT_EQ(a.headers["content-length"], std::to_string(bytes.size()));
    EXPECT_EQ(a.headers["accept-ranges"], "bytes");
    ASSERT_FALSE(a.headers["etag"].empty());

    Answer h = Fetch(*server, "/kavrel/maps/map1v8", {}, true);
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.body, "");
    EXPECT_EQ(h.headers["content-length"], std::to_string(bytes.size()));
    EXPECT_EQ(h.headers["etag"], a.headers["etag"]);

    // The same connection goes on serving after a HEAD and a GET.
    EXPECT_EQ(Fetch(*server, "/health").status, 200);
}

TEST_P(MapDownloadTest, ByteRangesAndConditions) {
    const std::string size = std::to_string(bytes.size());
    const std::string etag = Fetch(*server, "/kavrel/maps/map1v8", {}, true).headers["etag"];
    struct RangeCase {
        std::string header;
        long status;
        std::string body;
        std::string contentRange;
    };
    const std::vector<RangeCase> cases = {
        {"Range: bytes=0-99", 206, bytes.substr(0, 100), "bytes 0-99/" + size},
        {"Range: bytes=299990-", 206, bytes.substr(299990), "bytes 299990-299999/" + size},
        {"Range: bytes=-10", 206, bytes.substr(bytes.size() - 10), "bytes 299990-299999/" + size},
        {"Range: bytes=299999-5000000", 206, bytes.substr(299999), "bytes 299999-299999/" + size},
        {"Range: bytes=300000-", 416, "range not satisfiable\n", "bytes */" + size},
        {"Range: bytes=9-2", 200, bytes, ""},      // not a range we serve: the whole file
        {"Range: bytes=0-1,5-6", 200, bytes, ""},  // several ranges: the whole file
        {"Range: lines=0-1", 200, bytes, ""},
        {"If-None-Match: " + etag, 304, "", ""},
        {"If-None-Match: \"other\"", 200, bytes, ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.header);
        Answer a = Fetch(*server, "/kavrel/maps/map1v8", {c.header});
        EXPECT_EQ(a.status, c.status);
        EXPECT_TRUE(a.body == c.body) << a.body.size() << " bytes";
        if (!c.contentRange.empty()) {
            EXPECT_EQ(a.headers["content-range"], c.contentRange);
        }
    }
    // A resumed download whose copy is stale gets the whole, current file.
    Answer stale = Fetch(*server, "/kavrel/maps/map1v8", {"Range: bytes=100-", "If-Range: \"old\""});
    EXPECT_EQ(stale.status, 200);
    EXPECT_TRUE(stale.body == bytes);
    Answer fresh = Fetch(*server, "/kavrel/maps/map1v8", {"Range: bytes=100-", "If-Range: " + etag});
    EXPECT_EQ(fresh.status, 206);
    EXPECT_TRUE(fresh.body == bytes.substr(100));
}

TEST_P(MapDownloadTest, OnlyNamesOfTheMapsFolderAreServed) {
    WriteText(maps.path() / "secret", "not for download");
    fs::create_symlink(maps.path() / "secret", maps.path() / "maps" / "linked");
    for (const char* path :
         {"/kavrel/maps/../secret", "/kavrel/maps/..%2Fsecret", "/kavrel/maps/maps/map1v8",
          "/kavrel/maps/linked", "/kavrel/maps/nothing", "/kavrel/maps/map1v8.", "/kavrel/maps/%00"}) {
        Answer a = Fetch(*server, path);
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_EQ(a.body.find("not for download"), std::string::npos) << path;
    }
    EXPECT_EQ(Fetch(*server, "/kavrel/maps/map1v8", {"X: 1"}).status, 200);
}

TEST_P(MapDownloadTest, TheCountersSayWhatWasSent) {
    Fetch(*server, "/kavrel/maps/map1v8");
    Fetch(*server, "/kavrel/maps/map1v8", {"Range: bytes=0-99"});
    // A streamed answer is counted once its last piece has gone, which may be just after the
    // client has read it: the count is waited for, not raced.
    const std::string want = "kavrel_map_bytes_total " + std::to_string(bytes.size() + 100);
    Answer m;
    for (int i = 0; i < 100; ++i) {
        m = Fetch(*server, "/metrics", {"Authorization: Bearer " + server->apiKey()});
        ASSERT_EQ(m.status, 200) << m.body;
        if (m.body.find(want) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(m.body.find(want), std::string::npos) << m.body;
    EXPECT_NE(m.body.find("endpoint=\"/kavrel/maps/\""), std::string::npos);
}

TEST(MapDownloadServing, ALargeBundleIsStreamedNotHeldInMemory) {
    TempDir maps;
    fs::create_directories(maps.path() / "maps");
    {
        std::ofstream out(maps.path() / "maps" / "big", std::ios::binary);
        std::string block(1 << 20, 'k');
        for (int i = 0; i < 96; ++i) out << block;
    }
    ServerProcess server({{"KAVREL_SERVER_MAPS_DIR", (maps.path() / "maps").string()}});
    long before = RssKb(server.pid());
    Answer a = Fetch(server, "/kavrel/maps/big");
    long after = RssKb(server.pid());
    ASSERT_EQ(a.status, 200) << server.Log();
    EXPECT_EQ(a.body.size(), 96u << 20) << a.error << "\n" << server.Log();
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in quarantine, so the process's size says nothing.
    (void)before, (void)after;
#else
    EXPECT_LT(after - before, 32 * 1024) << "kB of memory grown for a 96 MiB answer";
#endif
}

}  // namespace
