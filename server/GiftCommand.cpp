#include "server/GiftCommand.hpp"

#include <charconv>
#include <chrono>
#include <ctime>

#include "server/GiftStore.hpp"
#include "server/handlers/GiftHandler.hpp"

namespace kavrel::server {

const char* const kGiftUsage =
    "usage: kavrel-server [--config FILE] gift add CODE [--name NAME] [--coins N] [--diamonds N]\n"
    "                         [--cars ID,ID,...] [--unlimited] [--max-uses N] [--expires UNIX|YYYY-MM-DD]\n"
    "       kavrel-server [--config FILE] gift list | show CODE | revoke CODE\n"
    "A single-use code pays one device; an unlimited one pays each device once (up to --max-uses).\n";

namespace {

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ParseInt(const std::string& text, std::int64_t& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

// A day is taken as its start in UTC.
bool ParseExpiry(const std::string& text, std::int64_t& out) {
    if (ParseInt(text, out)) return out >= 0;
    std::tm tm{};
    int y = 0, m = 0, d = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || m < 1 || m > 12 || d < 1 ||
        d > 31)
        return false;
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    out = static_cast<std::int64_t>(timegm(&tm));
    return true;
}

// Catalogue numbers only: "3,7".
bool IsCarList(const std::string& text) {
    if (text.empty()) return true;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        std::int64_t id = 0;
        if (!ParseInt(text.substr(pos, end - pos), id) || id < 0 || id > 9999) return false;
        pos = end + 1;
    }
    return true;
}

std::string Date(std::int64_t unix) {
    if (unix == 0) return "-";
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string State(const GiftCode& c, std::int64_t now) {
    if (c.revoked) return "revoked";
    if (c.expiresAt != 0 && c.expiresAt <= now) return "expired";
    if (!c.unlimited && c.uses > 0) return "used";
    if (c.unlimited && c.maxUses > 0 && c.uses >= c.maxUses) return "used-up";
    return "active";
}

void Describe(std::ostream& out, const GiftCode& c, std::int64_t now) {
    out << c.code << "\tname=" << c.giftName << "\tcoins=" << c.coins << "\tdiamonds=" << c.diamonds
        << "\tcars=" << (c.carIds.empty() ? "-" : c.carIds) << "\t"
        << (c.unlimited ? "unlimited" : "single-use") << "\tuses=" << c.uses;
    if (c.maxUses > 0) out << "/" << c.maxUses;
    out << "\texpires=" << Date(c.expiresAt) << "\t" << State(c, now) << "\n";
}

int Add(const std::vector<std::string>& args, GiftStore& store, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        err << kGiftUsage;
        return 2;
    }
    GiftCode code;
    code.code = args[1];
    if (!IsAcceptableGiftText(code.code) || code.code.size() < 4) {
        err << "gift: a code is 4 to 64 characters without control characters\n";
        return 2;
    }
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        if (a == "--unlimited") {
            code.unlimited = true;
        } else if (a == "--name") {
            ok = value(v) && IsAcceptableGiftText(v);
            code.giftName = v;
        } else if (a == "--coins") {
            ok = value(v) && ParseInt(v, code.coins) && code.coins >= 0 && code.coins <= 1000000000;
        } else if (a == "--diamonds") {
            ok = value(v) && ParseInt(v, code.diamonds) && code.diamonds >= 0 && code.diamonds <= 1000000000;
        } else if (a == "--cars") {
            ok = value(v) && IsCarList(v);
            code.carIds = v;
        } else if (a == "--max-uses") {
            ok = value(v) && ParseInt(v, code.maxUses) && code.maxUses >= 0;
        } else if (a == "--expires") {
            ok = value(v) && ParseExpiry(v, code.expiresAt);
        } else {
            err << "gift: unknown option " << a << "\n" << kGiftUsage;
            return 2;
        }
        if (!ok) {
            err << "gift: bad value for " << a << "\n";
            return 2;
        }
    }
    if (code.maxUses > 0 && !code.unlimited) {
        err << "gift: --max-uses is for unlimited codes (a single-use code pays once)\n";
        return 2;
    }
    if (!store.Add(code, UnixNow())) {
        err << "gift: code " << code.code << " exists already\n";
        return 1;
    }
    out << "added ";
    Describe(out, *store.Find(code.code), UnixNow());
    return 0;
}

}  // namespace

int RunGiftCommand(const std::vector<std::string>& args, const ServerConfig& config, std::ostream& out,
                   std::ostream& err) {
    if (args.empty()) {
        err << kGiftUsage;
        return 2;
    }
    const std::string& verb = args[0];
    if (verb != "add" && verb != "list" && verb != "show" && verb != "revoke") {
        err << "gift: unknown command " << verb << "\n" << kGiftUsage;
        return 2;
    }
    if ((verb == "show" || verb == "revoke") && args.size() != 2) {
        err << kGiftUsage;
        return 2;
    }
    try {
        StoreOptions options;
        options.readers = 1;
        options.timeoutMs = config.dbTimeoutMs;
        auto store = OpenGiftStore(config, options);
        std::int64_t now = UnixNow();
        if (verb == "add") return Add(args, *store, out, err);
        if (verb == "list") {
            for (const auto& c : store->List()) Describe(out, c, now);
            return 0;
        }
        auto code = store->Find(args[1]);
        if (!code) {
            err << "gift: no code " << args[1] << "\n";
            return 1;
        }
        if (verb == "revoke") {
            store->Revoke(args[1]);
            out << "revoked " << args[1] << "\n";
            return 0;
        }
        Describe(out, *code, now);
        for (const auto& use : store->Uses(args[1]))
            out << "  use\tclaimed=" << Date(use.claimedAt) << "\tmarked=" << Date(use.markedAt)
                << "\tdevice=" << (use.device.empty() ? "-" : use.device) << "\n";
        return 0;
    } catch (const StoreError& e) {
        err << "gift: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kavrel::server
