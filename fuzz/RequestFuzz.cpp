// Request framing as the service reads it: the server's request parser with its header, trailer
// and body limits, fed the bytes in the pieces a network delivers, then the request the router sees,
// dispatched to the real routes over a save store kept in memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/Config.hpp"
#include "server/DatabaseWorkers.hpp"
#include "server/Http.hpp"
#include "server/Limits.hpp"
#include "server/Metrics.hpp"
#include "server/Router.hpp"
#include "server/SaveStore.hpp"
#include "server/Service.hpp"
#include "server/detail/Beast.hpp"
#include "server/detail/RequestParser.hpp"

using namespace kavrel::server;
namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// Answers every read from memory and every store at once, so the cloud save handler replies
// before it returns and no worker or writer thread is involved.
class MemorySaveStore : public SaveStore {
  public:
    std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                    std::int64_t version) override {
        auto it = saves_.find({user, file});
        if (it == saves_.end() || it->second.version <= version) return std::nullopt;
        return it->second;
    }
    bool FetchNewerFromMemory(const std::string& user, const std::string& file, std::int64_t version,
                              std::optional<Saved>& out) override {
        out = FetchNewer(user, file, version);
        return true;
    }
    void StoreIfNewerAsync(const std::string& user, const std::string& file, std::int64_t version,
                           std::string document, TokenBucket* newCopies, StoreDone done) override {
        StoreResult result;
        auto it = saves_.find({user, file});
        if (it == saves_.end()) {
            if (newCopies && !newCopies->Take()) {
                result.newCopyRefused = true;
            } else {
                saves_[{user, file}] = {version, std::make_shared<const std::string>(std::move(document))};
                result = {true, false, version};
            }
        } else if (version > it->second.version) {
            it->second = {version, std::make_shared<const std::string>(std::move(document))};
            result = {true, false, version};
        } else {
            result.currentVersion = it->second.version;
        }
        done(result, nullptr);
    }
    bool Ping() override { return true; }
    const char* Kind() const override { return "memory"; }
    void Clear() { saves_.clear(); }

  private:
    std::map<std::pair<std::string, std::string>, Saved> saves_;
};

struct Service {
    ServerConfig config;
    MemorySaveStore saves;
    Metrics metrics{RoutePaths()};
    HealthState health;
    DatabaseWorkers workers{1, 16};  // never posted to: the store answers from memory
    ServiceContext context{config, saves, metrics, health, workers};
    Router router;
    Service() {
        config.apiKey = "fuzz-key";  // the seeds carry it, so mutations reach past the key check
        AddRoutes(router, context);
    }
};

Service& TheService() {
    static Service service;
    return service;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Service& service = TheService();
    service.saves.Clear();

    // The first byte picks how the bytes arrive: a few at a time up to all at once.
    size_t piece = size_t{1} << (data[0] % 12);
    std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);

    // The parser must never throw: libFuzzer reports an exception as a finding.
    kavrel::server::detail::RequestParser parser;
    parser.body_limit(service.config.maxBodyBytes);
    beast::flat_buffer buffer{kavrel::server::detail::kReadBufferLimit};
    size_t sent = 0;
    bool needMore = false;
    bool headerChecked = false;
    beast::error_code ec;
    while (!parser.is_done()) {
        if (needMore || buffer.size() == 0) {
            if (sent == wire.size()) {
                parser.put_eof(ec);
                break;
            }
            size_t n = std::min(piece, wire.size() - sent);
            if (n > buffer.max_size() - buffer.size()) return 0;  // 431, as the server's read would
            auto into = buffer.prepare(n);
            std::memcpy(into.data(), wire.data() + sent, n);
            buffer.commit(n);
            sent += n;
            needMore = false;
        }
        size_t used = parser.put(buffer.data(), ec);
        buffer.consume(used);
        if (ec == http::error::need_more) {
            ec = {};
            needMore = true;
            continue;
        }
        if (ec) return 0;  // the server answers 400, 413 or 431 and closes
        needMore = used == 0;
        if (parser.is_header_done() && !headerChecked) {
            headerChecked = true;
            auto length = parser.content_length();
            if (length && *length > service.config.maxBodyBytes) return 0;  // 413 from the header alone
            if (!kavrel::server::detail::OnlyChunkedCoding(parser.get())) return 0;  // 501
        }
    }
    if (ec || !parser.is_done()) return 0;

    // The request the handlers see, built as the server builds it.
    auto message = parser.release();
    Request request;
    request.method = std::string(message.method_string());
    std::string_view target = message.target();
    request.path = std::string(target.substr(0, target.find('?')));
    if (auto q = target.find('?'); q != std::string_view::npos)
        request.query = std::string(target.substr(q + 1));
    for (const auto& field : message) {
        auto [it, inserted] = request.headers.emplace(Lower(field.name_string()), std::string(field.value()));
        if (!inserted) it->second += ", " + std::string(field.value());
    }
    request.body = std::move(message.body());
    if (request.body.size() > service.config.maxBodyBytes) Finding("body over the limit was read");

    // Routed as the server routes it; the per-client rate limit is left out, as one fuzzing client
    // would soon be refused everything.
    Router::Resolved route = service.router.Resolve(request);
    Response response;
    if (!route.handler) {
        response = std::move(route.answer);
    } else {
        int replies = 0;
        (*route.handler)(request, [&](Response r) {
            if (replies++ == 0) response = std::move(r);
        });
        if (replies != 1) Finding("a handler answered other than exactly once");
    }
    if (response.status < 200 || response.status > 599 || response.status == 500)
        Finding("request answered with an impossible or internal-error status");

    // The answer goes out through Beast as the server sends it.
    http::response<http::string_body> out;
    out.version(message.version());
    out.result(static_cast<unsigned>(response.status));
    out.set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : response.headers) out.set(name, value);
    out.body() = response.sharedBody ? *response.sharedBody : std::move(response.body);
    out.keep_alive(message.keep_alive());
    out.prepare_payload();
    return 0;
}
