#pragma once
// The house ads' creatives on disk and the placements of the settings, shared by the `ad`
// command that writes them and the /ads/ routes that serve them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::server {

struct AdCreative {
    std::string id, headline, callToAction, click;
    std::vector<std::string> placements;  // empty: every placement
};

// Letters, digits, '-' and '_', 1 to 64 of them: creative ids and placement names, which name files
// and paths, so nothing else is ever taken.
bool IsAdName(std::string_view name);
// "https://host..." with no spaces or control characters.
bool IsHttpsLink(std::string_view link);
// Empty when `bytes` is a PNG within the limits the game accepts (1 MiB, 2048 x 2048), else why not.
std::string CheckAdImage(const std::string& bytes);

// "coin=rewarded, billboard1=native": placement -> kind (rewarded, interstitial or native).
// Nothing, and why in `error`, for a malformed list.
std::optional<std::map<std::string, std::string>> ParseAdPlacements(const std::string& setting,
                                                                    std::string& error);

// The creatives of `dir` whose record and picture are both there and valid, ordered by id.
std::vector<AdCreative> ListAdCreatives(const std::string& dir);
std::optional<AdCreative> ReadAdCreative(const std::string& dir, const std::string& id);

}  // namespace kavrel::server
