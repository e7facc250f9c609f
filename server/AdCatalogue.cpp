#include "server/AdCatalogue.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kavrel::server {
namespace {

constexpr std::size_t kMaxImageBytes = 1 << 20;
constexpr std::uint32_t kMaxImageSide = 2048;

std::string Trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

std::uint32_t BigEndian32(const std::string& b, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

bool ReadSmallFile(const std::filesystem::path& path, std::string& out, std::size_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return false;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

bool IsAdName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

bool IsHttpsLink(std::string_view link) {
    if (link.substr(0, 8) != "https://" || link.size() <= 8 || link.size() > 2048) return false;
    return std::none_of(link.begin(), link.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

std::string CheckAdImage(const std::string& bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() > kMaxImageBytes) return "the picture is over 1 MiB";
    // The signature, then the header chunk: length 13, "IHDR", width, height.
    if (bytes.size() < 33 || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return "the picture is not a PNG";
    std::uint32_t w = BigEndian32(bytes, 16), h = BigEndian32(bytes, 20);
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide)
        return "the picture is " + std::to_string(w) + " x " + std::to_string(h) + ", over 2048 x 2048";
    return "";
}

std::optional<std::map<std::string, std::string>> ParseAdPlacements(const std::string& setting,
                                                                    std::string& error) {
    std::map<std::string, std::string> out;
    std::stringstream ss(setting);
    std::string item;
    while (std::getline(ss, item, ',')) {
        item = Trim(item);
        if (item.empty()) continue;
        std::size_t eq = item.find('=');
        std::string name = Trim(item.substr(0, eq));
        std::string kind = eq == std::string::npos ? "rewarded" : Trim(item.substr(eq + 1));
        if (!IsAdName(name) || (kind != "rewarded" && kind != "interstitial" && kind != "native")) {
            error = "ad_placements: bad entry \"" + item + "\"";
            return std::nullopt;
        }
        out[name] = kind;
    }
    return out;
}

std::optional<AdCreative> ReadAdCreative(const std::string& dir, const std::string& id) {
    if (dir.empty() || !IsAdName(id)) return std::nullopt;
    std::filesystem::path base(dir);
    std::string text, image;
    if (!ReadSmallFile(base / (id + ".json"), text, 64 * 1024)) return std::nullopt;
    if (!ReadSmallFile(base / (id + ".png"), image, kMaxImageBytes) || !CheckAdImage(image).empty())
        return std::nullopt;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    AdCreative c;
    c.id = id;
    c.headline = j.value("headline", "");
    c.callToAction = j.value("callToAction", "");
    c.click = j.value("click", "");
    if (auto p = j.find("placements"); p != j.end() && p->is_array())
        for (auto& name : *p)
            if (name.is_string()) c.placements.push_back(name.get<std::string>());
    if (!IsHttpsLink(c.click)) return std::nullopt;
    return c;
}

std::vector<AdCreative> ListAdCreatives(const std::string& dir) {
    std::vector<AdCreative> out;
    std::error_code ec;
    if (dir.empty()) return out;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        if (path.extension() != ".json") continue;
        if (auto c = ReadAdCreative(dir, path.stem().string())) out.push_back(std::move(*c));
    }
    std::sort(out.begin(), out.end(), [](const AdCreative& a, const AdCreative& b) { return a.id < b.id; });
    return out;
}

}  // namespace kavrel::server
