#include "server/Config.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace kavrel::server {
namespace {

// Carriage returns count as blanks, so a file with CRLF line ends reads the same as one with LF.
// Inner blanks stay: "\t a b \r" becomes "a b", and a string of blanks alone becomes empty.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Succeeds only if the whole text is one number that fits T. For a 16-bit port, "70000" is out of
// range, and "80x" fails because parsing stops at the x. Leading blanks and a plus sign are
// refused too. On "80x" `out` has already become 80, so callers must drop it on false.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// The result tells whether the word was recognised, not what it means; the meaning goes to `out`.
// For "no", `out = false` yields false and the negation turns that into success. Matching is
// case-sensitive, so "True" is refused.
bool ParseBool(const std::string& text, bool& out) {
    if (text == "true" || text == "1" || text == "yes") return (out = true);
    if (text == "false" || text == "0" || text == "no") return !(out = false);
    return false;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // An empty file inserts nothing, which sets the fail bit on `ss` only; the function still
    // succeeds with empty text.
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// One setting: its file key, its environment variable, and how it lands in the config.
struct Setting {
    const char* key;
    const char* env;
    // Returns false to reject the value, possibly after writing it to the config, so the caller
    // must then abandon the whole config. The string is LoadConfig's pending key file path, shared
    // by the api_key and api_key_file entries.
    bool (*apply)(ServerConfig&, std::string& apiKeyFile, const std::string& value);
};

const Setting kSettings[] = {
    {"listen", "KAVREL_SERVER_LISTEN",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.listen = v;
         return !v.empty();
     }},
    {"port", "KAVREL_SERVER_PORT",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseNumber(v, c.port); }},
    {"tls_cert", "KAVREL_SERVER_TLS_CERT",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.tlsCert = v;
         return true;
     }},
    {"tls_key", "KAVREL_SERVER_TLS_KEY",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.tlsKey = v;
         return true;
     }},
    {"api_key", "KAVREL_SERVER_API_KEY",
     [](ServerConfig& c, std::string& file, const std::string& v) {
         c.apiKey = v;
         file.clear();  // a later direct key wins over an earlier key file
         return true;
     }},
    {"api_key_file", "KAVREL_SERVER_API_KEY_FILE",
     [](ServerConfig& c, std::string& file, const std::string& v) {
         // Only the path is kept here; a later layer may still replace or clear it before anything
         // is opened.
         file = v;
         return true;
     }},
    {"db", "KAVREL_SERVER_DB",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.sqlitePath = v;
         return !v.empty();
     }},
    {"database_url", "KAVREL_SERVER_DATABASE_URL",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.databaseUrl = v;
         return true;
     }},
    {"max_body_bytes", "KAVREL_SERVER_MAX_BODY_BYTES",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.maxBodyBytes) && c.maxBodyBytes > 0;
     }},
    {"threads", "KAVREL_SERVER_THREADS",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseNumber(v, c.threads); }},
    {"db_threads", "KAVREL_SERVER_DB_THREADS",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseNumber(v, c.dbThreads); }},
    {"max_connections", "KAVREL_SERVER_MAX_CONNECTIONS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.maxConnections) && c.maxConnections > 0;
     }},
    {"header_timeout_ms", "KAVREL_SERVER_HEADER_TIMEOUT_MS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.headerTimeoutMs) && c.headerTimeoutMs > 0;
     }},
    {"body_timeout_ms", "KAVREL_SERVER_BODY_TIMEOUT_MS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.bodyTimeoutMs) && c.bodyTimeoutMs > 0;
     }},
    {"rate_limit", "KAVREL_SERVER_RATE_LIMIT",
     [](ServerConfig& c, std::string&, const std::string& v) {
         // Zero passes, since it means no limit. The comparison also turns away "nan", which
         // parses as a double but is not >= 0.
         return ParseNumber(v, c.rateLimit) && c.rateLimit >= 0;
     }},
    {"rate_burst", "KAVREL_SERVER_RATE_BURST",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.rateBurst) && c.rateBurst > 0;
     }},
    {"client_address_header", "KAVREL_SERVER_CLIENT_ADDRESS_HEADER",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.clientAddressHeader = v;
         return true;
     }},
    {"new_copies_per_hour", "KAVREL_SERVER_NEW_COPIES_PER_HOUR",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseNumber(v, c.newCopiesPerHour); }},
    {"db_timeout_ms", "KAVREL_SERVER_DB_TIMEOUT_MS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.dbTimeoutMs) && c.dbTimeoutMs > 0;
     }},
    {"db_queue_limit", "KAVREL_SERVER_DB_QUEUE_LIMIT",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.dbQueueLimit) && c.dbQueueLimit > 0;
     }},
    {"wal_limit_bytes", "KAVREL_SERVER_WAL_LIMIT_BYTES",
     [](ServerConfig& c, std::string&, const std::string& v) {
         // The smallest accepted value is 65536; 65535 is refused.
         return ParseNumber(v, c.walLimitBytes) && c.walLimitBytes >= 64 * 1024;
     }},
    {"cache_bytes", "KAVREL_SERVER_CACHE_BYTES",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseNumber(v, c.cacheBytes); }},
    {"plain_http", "KAVREL_SERVER_PLAIN_HTTP",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseBool(v, c.plainHttp); }},
    {"replica_name", "KAVREL_SERVER_REPLICA_NAME",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.replicaName = v;
         return true;
     }},
    {"metrics_key", "KAVREL_SERVER_METRICS_KEY",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.metricsKey = v;
         return true;
     }},
    {"gift_wrong_rate", "KAVREL_SERVER_GIFT_WRONG_RATE",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.giftWrongRate) && c.giftWrongRate >= 0;
     }},
    {"gift_wrong_burst", "KAVREL_SERVER_GIFT_WRONG_BURST",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.giftWrongBurst) && c.giftWrongBurst > 0;
     }},
    {"smtp_url", "KAVREL_SERVER_SMTP_URL",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.smtpUrl = v;
         return true;
     }},
    {"smtp_user", "KAVREL_SERVER_SMTP_USER",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.smtpUser = v;
         return true;
     }},
    {"smtp_password_file", "KAVREL_SERVER_SMTP_PASSWORD_FILE",
     [](ServerConfig& c, std::string&, const std::string& v) {
         // The password stays out of the config file and the environment.
         std::string secret;
         if (!ReadFile(v, secret)) return false;
         c.smtpPassword = Trim(secret.substr(0, secret.find('\n')));
         return true;
     }},
    {"smtp_ca_file", "KAVREL_SERVER_SMTP_CA_FILE",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.smtpCaFile = v;
         return true;
     }},
    {"mail_from", "KAVREL_SERVER_MAIL_FROM",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.mailFrom = v;
         return true;
     }},
    {"support_mailbox", "KAVREL_SERVER_SUPPORT_MAILBOX",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.supportMailbox = v;
         return true;
     }},
    {"mail_per_hour", "KAVREL_SERVER_MAIL_PER_HOUR",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.mailPerHour) && c.mailPerHour >= 0;
     }},
    {"mail_max_bytes", "KAVREL_SERVER_MAIL_MAX_BYTES",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.mailMaxBytes) && c.mailMaxBytes > 0;
     }},
    {"update_version", "KAVREL_SERVER_UPDATE_VERSION",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.updateVersion = v;
         return true;
     }},
    {"update_force", "KAVREL_SERVER_UPDATE_FORCE",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseBool(v, c.updateForce); }},
    {"update_notes", "KAVREL_SERVER_UPDATE_NOTES",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.updateNotes = v;
         return true;
     }},
    {"ads_dir", "KAVREL_SERVER_ADS_DIR",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.adsDir = v;
         return true;
     }},
    {"ad_placements", "KAVREL_SERVER_AD_PLACEMENTS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.adPlacements = v;
         return true;
     }},
    {"ad_seconds", "KAVREL_SERVER_AD_SECONDS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.adSeconds) && c.adSeconds >= 1 && c.adSeconds <= 60;
     }},
    {"maps_dir", "KAVREL_SERVER_MAPS_DIR",
     [](ServerConfig& c, std::string&, const std::string& v) {
         c.mapsDir = v;
         return true;
     }},
};

// The room list's, apart so each table stays small.
const Setting kRoomSettings[] = {
    {"rooms_ttl_seconds", "KAVREL_SERVER_ROOMS_TTL_SECONDS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.roomsTtlSeconds) && c.roomsTtlSeconds > 0;
     }},
    {"rooms_refresh_seconds", "KAVREL_SERVER_ROOMS_REFRESH_SECONDS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseNumber(v, c.roomsRefreshSeconds) && c.roomsRefreshSeconds > 0;
     }},
    {"rooms_max", "KAVREL_SERVER_ROOMS_MAX",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseNumber(v, c.roomsMax); }},
    {"rooms_per_address", "KAVREL_SERVER_ROOMS_PER_ADDRESS",
     [](ServerConfig& c, std::string&, const std::string& v) { return ParseNumber(v, c.roomsPerAddress); }},
    {"rooms_accept_declared_address", "KAVREL_SERVER_ROOMS_ACCEPT_DECLARED_ADDRESS",
     [](ServerConfig& c, std::string&, const std::string& v) {
         return ParseBool(v, c.roomsAcceptDeclaredAddress);
     }},
};

const std::vector<const Setting*>& AllSettings() {
    static const std::vector<const Setting*> all = [] {
        std::vector<const Setting*> v;
        for (const auto& s : kSettings) v.push_back(&s);
        for (const auto& s : kRoomSettings) v.push_back(&s);
        return v;
    }();
    return all;
}

}  // namespace

EnvLookup ProcessEnv() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        // A variable that is set but empty gives an empty string, not nullopt, so it still
        // overrides the file: an empty TLS path clears the earlier one, while an empty listen
        // address is an error.
        return std::string(v);
    };
}

std::optional<ServerConfig> LoadConfig(const std::string& configFile, const EnvLookup& env,
                                       std::string& error) {
    ServerConfig config;
    std::string apiKeyFile;

    if (!configFile.empty()) {
        std::string text;
        if (!ReadFile(configFile, text)) {
            error = "cannot read config file " + configFile;
            return std::nullopt;
        }
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            line = Trim(line);
            if (line.empty() || line[0] == '#') continue;
            std::size_t eq = line.find('=');
            std::string where = configFile + ":" + std::to_string(number);
            if (eq == std::string::npos) {
                error = where + ": expected key=value";
                return std::nullopt;
            }
            std::string key = Trim(line.substr(0, eq));
            std::string value = Trim(line.substr(eq + 1));
            const Setting* setting = nullptr;
            for (const Setting* s : AllSettings())
                if (key == s->key) setting = s;
            if (!setting) {
                error = where + ": unknown setting \"" + key + "\"";
                return std::nullopt;
            }
            // Values are never echoed: the file may hold the API key or a database password.
            if (!setting->apply(config, apiKeyFile, value)) {
                error = where + ": bad value for " + key;
                return std::nullopt;
            }
        }
    }

    for (const Setting* s : AllSettings()) {
        if (auto value = env(s->env)) {
            if (!s->apply(config, apiKeyFile, *value)) {
                error = std::string("bad value in ") + s->env;
                return std::nullopt;
            }
        }
    }

    if (!apiKeyFile.empty()) {
        std::string key;
        if (!ReadFile(apiKeyFile, key)) {
            error = "cannot read API key file " + apiKeyFile;
            return std::nullopt;
        }
        config.apiKey = Trim(key.substr(0, key.find('\n')));
    }
    if (config.apiKey.empty()) {
        error = "no API key configured (api_key, api_key_file or KAVREL_SERVER_API_KEY)";
        return std::nullopt;
    }
    if (config.tlsCert.empty() != config.tlsKey.empty()) {
        error = "TLS needs both a certificate and a key";
        return std::nullopt;
    }
    // The key and the device ids travel in every request; plain HTTP is for a TLS proxy in front.
    if (!config.Tls() && !config.plainHttp) {
        error =
            "no TLS certificate: set tls_cert and tls_key, or plain_http = true behind a TLS-terminating "
            "proxy";
        return std::nullopt;
    }
    return config;
}

// Expects the arguments without the program name, which would be refused as unknown. When --config
// is repeated the last one wins.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLine out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A trailing --config with no value fails this bounds test and ends up as an unknown
        // argument.
        if (args[i] == "--config" && i + 1 < args.size()) {
            // Stepping `i` consumes the value, so it is not examined as an option: "--config
            // --help" names a file called "--help".
            out.configFile = args[++i];
        } else if (args[i].rfind("--config=", 0) == 0) {
            // Nine is the length of "--config=". Nothing after it leaves the name empty, which
            // LoadConfig takes as no file.
            out.configFile = args[i].substr(9);
        } else if (args[i] == "--help" || args[i] == "-h") {
            // Parsing goes on, so a bad argument after --help is still an error.
            out.help = true;
        } else {
            error = "unknown argument " + args[i];
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace kavrel::server
