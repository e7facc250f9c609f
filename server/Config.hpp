#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavrel::server {

struct ServerConfig {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 8443;  // 0 picks a free port
    std::string tlsCert;        // TLS is on when both files are given
    std::string tlsKey;
    std::string apiKey;
    std::string sqlitePath = "kavrel-server.db";
    std::string databaseUrl;  // PostgreSQL when set; wins over sqlitePath
    std::size_t maxBodyBytes = 1024 * 1024;
    unsigned threads = 0;    // network threads; 0: the CPUs this process may run on
    unsigned dbThreads = 0;  // database workers, each with a read connection; 0: 2 per network thread

    // Limits against slow or greedy clients.
    std::size_t maxConnections = 10000;  // lowered at start to what the descriptor limit allows
    unsigned headerTimeoutMs = 10000;    // handshake, request header, and idle keep-alive
    unsigned bodyTimeoutMs = 20000;      // request body and the answer
    double rateLimit = 50;               // requests per second per client address; 0: none
    unsigned rateBurst = 100;
    std::string clientAddressHeader;    // e.g. X-Forwarded-For, set only behind a proxy that writes it
    unsigned newCopiesPerHour = 20000;  // new device copies per API key; 0: no cap

    // Database.
    unsigned dbTimeoutMs = 5000;                   // per statement and lock wait; then 503
    std::size_t dbQueueLimit = 4096;               // requests waiting for a database worker; then 503
    std::size_t walLimitBytes = 64 * 1024 * 1024;  // SQLite write-ahead log kept below this
    std::size_t cacheBytes = 64 * 1024 * 1024;     // latest copies held in memory; 0: none

    bool plainHttp = false;  // allowed only by this setting, behind a TLS-terminating proxy
    std::string metricsKey;  // a key for /metrics other than the API key
    std::string mapsDir;     // the map bundles served at /kavrel/maps/<name>; none when empty
    // Which of several servers behind one balancer answered, in /health and /metrics; empty: the
    // host name and port, filled in once bound.
    std::string replicaName;

    // Wrong gift codes a client address may send: a burst, then this many a second.
    double giftWrongRate = 0.1;
    unsigned giftWrongBurst = 10;

    // The support-mail relay: every message goes to supportMailbox only, from mailFrom, through
    // smtpUrl ("smtp://host:587", STARTTLS required, the certificate checked against smtpCaFile or
    // the system's authorities). Off while any of the three is unset.
    std::string smtpUrl, smtpUser, smtpPassword, smtpCaFile, mailFrom, supportMailbox;
    double mailPerHour = 10;  // messages per client address and per sender address
    std::size_t mailMaxBytes = 8192;

    // What the update check offers; nothing when no version is set.
    std::string updateVersion;
    bool updateForce = false;
    std::string updateNotes;

    // House ads: the creatives live in adsDir (one "<id>.json" and "<id>.png" each, written by
    // the `ad` command); adPlacements names each placement the game may ask for and its kind,
    // "coin=rewarded, billboard1=native, ..."; a shown ad can be closed with its reward after
    // adSeconds.
    std::string adsDir;
    std::string adPlacements;
    unsigned adSeconds = 5;

    // The room list of hosts that publish their rooms: an entry not refreshed within roomsTtlSeconds
    // is dropped; hosts are asked to refresh every roomsRefreshSeconds. The address listed is the
    // one the registration came from, unless roomsAcceptDeclaredAddress lets a host behind a NAT
    // declare its public one.
    unsigned roomsTtlSeconds = 15;
    unsigned roomsRefreshSeconds = 5;
    std::size_t roomsMax = 1000;
    std::size_t roomsPerAddress = 4;
    bool roomsAcceptDeclaredAddress = false;

    bool Tls() const { return !tlsCert.empty(); }
};

// Looks an environment variable up; tests pass their own table.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvLookup ProcessEnv();

// Builds the settings: defaults, then the config file (key=value lines, '#' comments), then the
// KAVREL_SERVER_* environment variables. An API key may be given directly or as a file holding it
// (api_key_file), so it need not sit in a config file or the process environment. Returns nothing
// and sets `error` for an unreadable file, an unknown key, a bad number or an incomplete setting.
std::optional<ServerConfig> LoadConfig(const std::string& configFile, const EnvLookup& env,
                                       std::string& error);

// Parses the command line: `--config FILE`. Returns nothing and sets `error` for anything else.
struct CommandLine {
    std::string configFile;
    bool help = false;
};
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

}  // namespace kavrel::server
