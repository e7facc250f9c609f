#include "server/handlers/CloudSaveHandler.hpp"

#include <charconv>
#include <limits>

#include "server/ApiKey.hpp"
#include "server/Log.hpp"
#include "server/Multipart.hpp"

namespace kavrel::server {
namespace {

constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMaxUserBytes = 256;

bool IsPlainUser(const std::string& user) {
    if (user.empty() || user.size() > kMaxUserBytes) return false;
    for (unsigned char c : user)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

bool ParseVersion(const std::string& text, std::int64_t& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

Response BadRequest(std::string why) {
    return Response::Text(400, std::move(why) + "\n");
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Handler MakeCloudSaveHandler(ServiceContext& context) {
    return [&context](const Request& request) -> Response {
        const std::string* contentType = request.Header("content-type");
        auto boundary = contentType ? MultipartBoundary(*contentType) : std::nullopt;
        if (!boundary) return BadRequest("expected a multipart/form-data body");
        std::string error;
        auto form = ParseMultipart(request.body, *boundary, error);
        if (!form) return BadRequest(error);

        // The key is checked before anything else is looked at or answered.
        const FormPart* apiKey = form->Find("apiKey");
        if (!apiKey || !ApiKeyMatches(apiKey->value, context.config.apiKey))
            return Response::Text(401, "invalid API key\n");

        const FormPart* getFile = form->Find("getFile");
        const FormPart* putFile = form->Find("putFile");
        if ((getFile != nullptr) == (putFile != nullptr))
            return BadRequest("expected one of getFile or putFile");
        const FormPart* user = form->Find("user");
        if (!user) return BadRequest("missing field user");
        if (!IsPlainUser(user->value)) return BadRequest("bad user");
        const FormPart* timestamp = form->Find("timestamp");
        if (!timestamp) return BadRequest("missing field timestamp");
        std::int64_t version = 0;
        if (!ParseVersion(timestamp->value, version)) return BadRequest("timestamp must be a whole number");
        const std::string& fileName = (getFile ? getFile : putFile)->value;
        if (!IsPlainFileName(fileName)) return BadRequest("file name must be a plain name");

        try {
            if (getFile) {
                // A copy at the very version the device proposes is answered too: the device
                // takes it rather than have its store refused as not newer.
                std::int64_t below =
                    version > std::numeric_limits<std::int64_t>::min() ? version - 1 : version;
                auto saved = context.saves.FetchNewer(user->value, fileName, below);
                Response r;
                r.contentType = "application/octet-stream";
                if (saved) r.body = std::move(saved->document);
                return r;
            }
            const FormPart* data = form->Find("data");
            if (!data) return BadRequest("missing file field data");
            if (data->value.empty()) return BadRequest("file field data is empty");
            auto result = context.saves.StoreIfNewer(user->value, fileName, version, data->value);
            if (result.stored) return Response::Text(200, "");
            return Response::Text(200, "version " + std::to_string(version) +
                                           " is not newer than the stored version " +
                                           std::to_string(result.currentVersion));
        } catch (const StoreError& e) {
            LogLine({{"event", "storage_error"}, {"storage", context.saves.Kind()}, {"error", e.what()}});
            return Response::Text(503, "storage unavailable\n");
        }
    };
}

}  // namespace kavrel::server
