#include "server/handlers/AdHandler.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/AdCatalogue.hpp"
#include "server/Log.hpp"

namespace kavrel::server {

namespace {
constexpr std::string_view kPlacement = "/ads/placement/";
constexpr std::string_view kImage = "/ads/image/";
}  // namespace

Handler MakeAdHandler(ServiceContext& context) {
    std::string error;
    auto placements = ParseAdPlacements(context.config.adPlacements, error);
    if (!placements) {
        LogLine({{"event", "ad_placements_refused"}, {"error", error}});
        placements.emplace();
    }
    // One turn for every placement: each ask moves on to the next creative that fits.
    auto turn = std::make_shared<std::atomic<std::uint64_t>>(0);
    return [&context, placements = *placements, turn](const Request& request) {
        std::string_view path = request.path;
        const std::string& dir = context.config.adsDir;
        if (path.substr(0, kPlacement.size()) == kPlacement) {
            std::string name(path.substr(kPlacement.size()));
            auto kind = IsAdName(name) ? placements.find(name) : placements.end();
            if (kind == placements.end()) return Response::Text(404, "unknown placement\n");
            std::vector<AdCreative> fitting;
            for (auto& c : ListAdCreatives(dir))
                if (c.placements.empty() ||
                    std::find(c.placements.begin(), c.placements.end(), name) != c.placements.end())
                    fitting.push_back(std::move(c));
            if (fitting.empty()) return Response::Text(404, "no fill\n");
            const AdCreative& c = fitting[turn->fetch_add(1) % fitting.size()];
            nlohmann::ordered_json j;
            j["placement"] = name;
            j["kind"] = kind->second;
            j["seconds"] = context.config.adSeconds;
            j["id"] = c.id;
            j["headline"] = c.headline;
            j["callToAction"] = c.callToAction;
            j["click"] = c.click;
            j["image"] = std::string(kImage) + c.id;
            Response r =
                Response::Text(200, j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
            r.contentType = "application/json";
            r.headers["Cache-Control"] = "no-store";
            return r;
        }
        if (path.substr(0, kImage.size()) == kImage) {
            std::string id(path.substr(kImage.size()));
            if (!ReadAdCreative(dir, id)) return Response::Text(404, "not found\n");
            std::ifstream in(std::filesystem::path(dir) / (id + ".png"), std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            Response r = Response::Text(200, ss.str());
            r.contentType = "image/png";
            return r;
        }
        return Response::Text(404, "not found\n");
    };
}

}  // namespace kavrel::server
