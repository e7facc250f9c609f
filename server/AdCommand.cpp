#include "server/AdCommand.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/AdCatalogue.hpp"

namespace kavrel::server {

const char* const kAdUsage =
    "usage: kavrel-server [--config FILE] ad add ID --image FILE.png --headline TEXT --action TEXT\n"
    "                                          --click https://... [--placements a,b]\n"
    "       kavrel-server [--config FILE] ad remove ID | ad list\n";

namespace {

namespace fs = std::filesystem;

// Through a temporary name, so the server never serves half a file.
bool WriteAtomically(const fs::path& path, const std::string& bytes, std::string& why) {
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!(f << bytes) || !f.flush()) {
            why = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        why = "cannot rename " + temp.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

int Add(const std::vector<std::string>& args, const std::string& dir, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        err << kAdUsage;
        return 2;
    }
    const std::string& id = args[1];
    std::map<std::string, std::string> opts;
    for (std::size_t i = 2; i < args.size(); i += 2) {
        static const char* known[] = {"--image", "--headline", "--action", "--click", "--placements"};
        bool ok =
            i + 1 < args.size() && std::find(std::begin(known), std::end(known), args[i]) != std::end(known);
        if (!ok) {
            err << "ad add: unexpected " << args[i] << "\n" << kAdUsage;
            return 2;
        }
        opts[args[i]] = args[i + 1];
    }
    if (!IsAdName(id)) {
        err << "ad add: an id is 1 to 64 letters, digits, '-' or '_'\n";
        return 2;
    }
    for (const char* need : {"--image", "--headline", "--action", "--click"})
        if (opts[need].empty()) {
            err << "ad add: " << need << " is needed\n" << kAdUsage;
            return 2;
        }
    if (!IsHttpsLink(opts["--click"])) {
        err << "ad add: the click link must be an https:// address\n";
        return 2;
    }
    if (opts["--headline"].size() > 200 || opts["--action"].size() > 100) {
        err << "ad add: the headline is at most 200 bytes and the action 100\n";
        return 2;
    }
    std::vector<std::string> placements = SplitList(opts["--placements"]);
    for (auto& p : placements)
        if (!IsAdName(p)) {
            err << "ad add: bad placement name " << p << "\n";
            return 2;
        }
    std::string image;
    {
        std::ifstream in(opts["--image"], std::ios::binary);
        if (!in) {
            err << "ad add: cannot read " << opts["--image"] << "\n";
            return 1;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        image = ss.str();
    }
    if (std::string why = CheckAdImage(image); !why.empty()) {
        err << "ad add: " << why << "\n";
        return 2;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    nlohmann::ordered_json j;
    j["headline"] = opts["--headline"];
    j["callToAction"] = opts["--action"];
    j["click"] = opts["--click"];
    j["placements"] = placements;
    std::string why;
    // The picture first: a record is served only once its picture is there.
    if (!WriteAtomically(fs::path(dir) / (id + ".png"), image, why) ||
        !WriteAtomically(fs::path(dir) / (id + ".json"), j.dump(2) + "\n", why)) {
        err << "ad add: " << why << "\n";
        return 1;
    }
    out << "added " << id << "\n";
    return 0;
}

}  // namespace

int RunAdCommand(const std::vector<std::string>& args, const ServerConfig& config, std::ostream& out,
                 std::ostream& err) {
    if (config.adsDir.empty()) {
        err << "ad: no ads_dir is set\n";
        return 2;
    }
    if (args.empty()) {
        err << kAdUsage;
        return 2;
    }
    if (args[0] == "add") return Add(args, config.adsDir, out, err);
    if (args[0] == "remove" && args.size() == 2) {
        if (!IsAdName(args[1])) {
            err << "ad remove: bad id\n";
            return 2;
        }
        std::error_code ec;
        bool had = fs::remove(fs::path(config.adsDir) / (args[1] + ".json"), ec);
        fs::remove(fs::path(config.adsDir) / (args[1] + ".png"), ec);
        if (!had) {
            err << "ad remove: no ad " << args[1] << "\n";
            return 1;
        }
        out << "removed " << args[1] << "\n";
        return 0;
    }
    if (args[0] == "list" && args.size() == 1) {
        for (const auto& c : ListAdCreatives(config.adsDir)) {
            out << c.id << "\t" << c.headline << "\t" << c.callToAction << "\t" << c.click << "\t";
            for (std::size_t i = 0; i < c.placements.size(); ++i) out << (i ? "," : "") << c.placements[i];
            out << "\n";
        }
        return 0;
    }
    err << kAdUsage;
    return 2;
}

}  // namespace kavrel::server
