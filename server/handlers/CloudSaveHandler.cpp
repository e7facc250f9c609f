#include "server/handlers/CloudSaveHandler.hpp"

#include <charconv>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

#include "server/ApiKey.hpp"
#include "server/Limits.hpp"
#include "server/Log.hpp"
#include "server/Multipart.hpp"

namespace kavrel::server {
namespace {

constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMaxUserBytes = 256;

// Accepts 1 to 256 bytes, each from 0x21 to 0x7e, so spaces, control characters and non-ASCII
// bytes are refused.
bool IsPlainUser(const std::string& user) {
    if (user.empty() || user.size() > kMaxUserBytes) return false;
    for (unsigned char c : user)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// The whole text must be one number that fits 64 bits. For "12a" the parse yields 12 but stops at
// the "a", so the end check refuses it. "-5" passes, while a leading plus or space does not. `out`
// is meaningful only when this returns true.
bool ParseVersion(const std::string& text, std::int64_t& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

Response Busy() {
    Response r = Response::Text(503, "busy, try again\n");
    r.headers["Retry-After"] = "1";
    return r;
}

Response BadRequest(std::string why) {
    return Response::Text(400, std::move(why) + "\n");
}

}  // namespace

// Slashes are outside the allowed set and a leading dot is refused, so neither "a/b" nor ".."
// passes, while "save.1.es3" does.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

AsyncHandler MakeCloudSaveHandler(ServiceContext& context) {
    // A stalled database fails every request; one line per second says so without flooding.
    auto logs = std::make_shared<std::pair<ThrottledLog, ThrottledLog>>(
        std::piecewise_construct, std::forward_as_tuple("storage_error", std::chrono::seconds(1)),
        std::forward_as_tuple("new_copy_cap_reached", std::chrono::seconds(60)));
    auto failed = [&context, logs](const StoreError& e, bool store) {
        context.metrics.CountDatabaseError();
        if (store) {
            context.metrics.CountStore(Metrics::StoreOutcome::Failed);
            context.health.StoreFailed();
        }
        logs->first.Note(std::string(context.saves.Kind()) + ": " + e.what());
        Response r = Response::Text(503, "storage unavailable\n");
        r.headers["Retry-After"] = "5";
        return r;
    };
    auto key = std::make_shared<ApiKeyCheck>(context.config.apiKey);
    return [&context, logs, failed, key](const Request& request, Reply reply) {
        const std::string* contentType = request.Header("content-type");
        auto boundary = contentType ? MultipartBoundary(*contentType) : std::nullopt;
        if (!boundary) return reply(BadRequest("expected a multipart/form-data body"));
        std::string error;
        auto form = ParseMultipart(request.body, *boundary, error);
        if (!form) return reply(BadRequest(error));

        // The key is checked before anything else is looked at or answered.
        const FormPart* apiKey = form->Find("apiKey");
        if (!apiKey || !key->Matches(apiKey->value)) return reply(Response::Text(401, "invalid API key\n"));

        const FormPart* getFile = form->Find("getFile");
        const FormPart* putFile = form->Find("putFile");
        if ((getFile != nullptr) == (putFile != nullptr))
            return reply(BadRequest("expected one of getFile or putFile"));
        const FormPart* user = form->Find("user");
        if (!user) return reply(BadRequest("missing field user"));
        if (!IsPlainUser(user->value)) return reply(BadRequest("bad user"));
        const FormPart* timestamp = form->Find("timestamp");
        if (!timestamp) return reply(BadRequest("missing field timestamp"));
        std::int64_t version = 0;
        if (!ParseVersion(timestamp->value, version))
            return reply(BadRequest("timestamp must be a whole number"));
        const std::string& fileName = (getFile ? getFile : putFile)->value;
        if (!IsPlainFileName(fileName)) return reply(BadRequest("file name must be a plain name"));

        if (getFile) {
            // A copy at the very version the device proposes is answered too: the device
            // takes it rather than have its store refused as not newer.
            const std::int64_t below =
                version > std::numeric_limits<std::int64_t>::min() ? version - 1 : version;
            auto answer = [](std::optional<SaveStore::Saved> saved) {
                Response r;
                r.contentType = "application/octet-stream";
                if (saved) {
                    r.sharedBody = std::move(saved->document);
                    r.bodyFd = saved->fileFd;
                    r.bodyFdKeep = std::move(saved->file);
                }
                return r;
            };
            std::optional<SaveStore::Saved> held;
            if (context.saves.FetchNewerFromMemory(user->value, fileName, below, held)) {
                context.metrics.CountFetch(true);
                return reply(answer(std::move(held)));
            }
            context.metrics.CountFetch(false);
            // Only the database can tell, and it may make us wait: ask it on a worker.
            bool queued =
                context.workers.Post([&context, failed, reply, answer, user = user->value, fileName, below] {
                    try {
                        reply(answer(context.saves.FetchNewer(user, fileName, below)));
                    } catch (const StoreError& e) {
                        reply(failed(e, false));
                    }
                });
            if (!queued) reply(Busy());
            return;
        }
        auto dataPart = form->parts.find("data");
        if (dataPart == form->parts.end()) return reply(BadRequest("missing file field data"));
        FormPart* data = &dataPart->second;
        if (data->value.empty()) return reply(BadRequest("file field data is empty"));
        auto done = [&context, logs, failed, reply, version](SaveStore::StoreResult result,
                                                             std::exception_ptr e) {
            if (e) {
                try {
                    std::rethrow_exception(e);
                } catch (const StoreError& why) {
                    return reply(failed(why, true));
                } catch (const std::exception& why) {
                    return reply(failed(StoreError(why.what()), true));
                }
            }
            context.health.StoreSucceeded();
            if (result.newCopyRefused) {
                context.metrics.CountStore(Metrics::StoreOutcome::RefusedNewCopyCap);
                logs->second.Note();
                Response r = Response::Text(429, "too many new saves, try again later\n");
                r.headers["Retry-After"] = "60";
                return reply(std::move(r));
            }
            if (result.stored) {
                context.metrics.CountStore(Metrics::StoreOutcome::Accepted);
                return reply(Response::Text(200, ""));
            }
            context.metrics.CountStore(Metrics::StoreOutcome::RefusedOlder);
            reply(Response::Text(200, "version " + std::to_string(version) +
                                          " is not newer than the stored version " +
                                          std::to_string(result.currentVersion)));
        };
        try {
            context.saves.StoreIfNewerAsync(user->value, fileName, version, std::move(data->value),
                                            context.newCopies, std::move(done));
        } catch (const StoreError& e) {
            reply(failed(e, true));
        }
    };
}

}  // namespace kavrel::server
