// kavrel-server: the studio's web service (cloud save and, later, the game's other endpoints).
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "KavrelRevision.hpp"
#include "server/AdCommand.hpp"
#include "server/ApiKey.hpp"
#include "server/Config.hpp"
#include "server/DatabaseWorkers.hpp"
#include "server/GiftCommand.hpp"
#include "server/GiftStore.hpp"
#include "server/HttpServer.hpp"
#include "server/Limits.hpp"
#include "server/Log.hpp"
#include "server/Metrics.hpp"
#include "server/Router.hpp"
#include "server/SaveStore.hpp"
#include "server/Service.hpp"

using namespace kavrel::server;

namespace {

constexpr const char* kUsage =
    "usage: kavrel-server [--config FILE] | --version | [--config FILE] gift add|list|show|revoke ...\n"
    "       kavrel-server [--config FILE] ad add|remove|list ...\n"
    "Settings (file key / environment variable, the environment wins):\n"
    "  listen / KAVREL_SERVER_LISTEN              address to bind (127.0.0.1)\n"
    "  port / KAVREL_SERVER_PORT                  port, 0 picks a free one (8443)\n"
    "  tls_cert, tls_key / KAVREL_SERVER_TLS_CERT, KAVREL_SERVER_TLS_KEY   PEM files; TLS when both set\n"
    "  api_key / KAVREL_SERVER_API_KEY            the key the game sends\n"
    "  api_key_file / KAVREL_SERVER_API_KEY_FILE  a file holding the key\n"
    "  db / KAVREL_SERVER_DB                      SQLite file (kavrel-server.db)\n"
    "  database_url / KAVREL_SERVER_DATABASE_URL  PostgreSQL URL; used instead of SQLite when set\n"
    "  max_body_bytes / KAVREL_SERVER_MAX_BODY_BYTES  largest request body (1048576)\n"
    "  threads / KAVREL_SERVER_THREADS            network threads; 0: the CPUs this process may use\n"
    "  db_threads / KAVREL_SERVER_DB_THREADS      database workers; 0: 2 per network thread, 4 to 64\n"
    "  max_connections / KAVREL_SERVER_MAX_CONNECTIONS  open connections at most (10000)\n"
    "  header_timeout_ms, body_timeout_ms         deadlines for a request's header and body (10000, 20000)\n"
    "  rate_limit, rate_burst                     requests/s per client address and burst (50, 100; 0: "
    "none)\n"
    "  client_address_header                      header naming the client, behind a proxy that sets it\n"
    "  new_copies_per_hour                        new device copies per API key (20000; 0: no cap)\n"
    "  db_timeout_ms / KAVREL_SERVER_DB_TIMEOUT_MS  per statement and lock wait (5000)\n"
    "  db_queue_limit, wal_limit_bytes            waiting requests (4096); SQLite log size (67108864)\n"
    "  cache_bytes / KAVREL_SERVER_CACHE_BYTES    latest copies kept for fetches (67108864; 0: none)\n"
    "  plain_http / KAVREL_SERVER_PLAIN_HTTP      true: serve without TLS, behind a TLS proxy only\n"
    "  metrics_key / KAVREL_SERVER_METRICS_KEY    key for /metrics (default: the API key)\n"
    "  update_version, update_force, update_notes  what the update check offers (none)\n"
    "  ads_dir / KAVREL_SERVER_ADS_DIR            the house ads' creatives, written by `ad add` (none)\n"
    "  ad_placements                              placements served, \"coin=rewarded, billboard1=native\"\n"
    "  ad_seconds                                 seconds before a shown ad pays its reward (5)\n"
    "  gift_wrong_rate, gift_wrong_burst          wrong gift codes per client address: refill/s, burst (0.1, "
    "10)\n"

    "  replica_name / KAVREL_SERVER_REPLICA_NAME  this server's name in /health and /metrics (host:port)\n";

// The CPUs the process may run on (taskset, cgroup cpusets), not all the machine has.
unsigned UsableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Every connection is a descriptor; the usual soft limit of 1024 is far below what the machine
// allows. Returns the soft limit in force.
rlim_t RaiseDescriptorLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit want = lim;
        want.rlim_cur = lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &want) == 0) lim = want;
    }
    return lim.rlim_cur;
}

// Asks the database every second, so /health can answer from what it last heard.
class Prober {
  public:
    Prober(SaveStore& saves, HealthState& health)
        : thread_([this, &saves, &health] {
              std::unique_lock lock(mutex_);
              while (!stop_) {
                  lock.unlock();
                  health.ProbeStarted();
                  health.ProbeFinished(saves.Ping());
                  lock.lock();
                  wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; });
              }
          }) {}
    ~Prober() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("kavrel-server %s (%s)\n", KAVREL_VERSION, kavrel::SourceRevision());
        return 0;
    }
    std::string error;
    std::vector<std::string> words(argv + 1, argv + argc);
    // Operators' gift codes: the words after "gift" are the command's own.
    std::optional<std::vector<std::string>> giftCommand;
    if (auto gift = std::find(words.begin(), words.end(), "gift"); gift != words.end()) {
        giftCommand.emplace(gift + 1, words.end());
        words.erase(gift, words.end());
    }
    // Operators' house ads, alike.
    std::optional<std::vector<std::string>> adCommand;
    if (auto ad = std::find(words.begin(), words.end(), "ad"); !giftCommand && ad != words.end()) {
        adCommand.emplace(ad + 1, words.end());
        words.erase(ad, words.end());
    }
    auto args = ParseCommandLine(words, error);
    if (!args) {
        std::fprintf(stderr, "kavrel-server: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (args->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    auto config = LoadConfig(args->configFile, ProcessEnv(), error);
    if (!config) {
        LogLine({{"event", "config_error"}, {"error", error}});
        return 2;
    }
    if (giftCommand) return RunGiftCommand(*giftCommand, *config, std::cout, std::cerr);
    if (adCommand) return RunAdCommand(*adCommand, *config, std::cout, std::cerr);
    if (config->threads == 0) config->threads = UsableCpus();
    // Database workers mostly wait on the database; enough of them keep the writer's batches full.
    if (config->dbThreads == 0) config->dbThreads = std::clamp(2 * config->threads, 4u, 64u);

    rlim_t descriptors = RaiseDescriptorLimit();
    // Room for the database's files and connections, the listener and the log.
    rlim_t reserve = 64 + 2 * config->dbThreads;
    // The cache's in-memory files for sendfile take an eighth of the descriptors, 2048 at most.
    std::size_t cacheFiles = config->cacheBytes > 0 ? std::min<std::size_t>(2048, descriptors / 8) : 0;
    reserve += cacheFiles;
    std::size_t usable = descriptors > reserve ? static_cast<std::size_t>(descriptors - reserve) : 16;
    if (config->maxConnections > usable) {
        LogLine({{"event", "max_connections_lowered"},
                 {"configured", config->maxConnections},
                 {"max_connections", usable},
                 {"descriptor_limit", static_cast<unsigned long long>(descriptors)}});
        config->maxConnections = usable;
    }

    // Signals go to one waiting thread only, so workers are never interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<SaveStore> saves;
    std::unique_ptr<GiftStore> gifts;
    try {
        StoreOptions options;
        options.readers = config->dbThreads;
        options.timeoutMs = config->dbTimeoutMs;
        options.writeQueueLimit = config->dbQueueLimit;
        options.walLimitBytes = config->walLimitBytes;
        options.cacheBytes = config->cacheBytes;
        options.cacheFiles = cacheFiles;
        options.newCopiesPerHour = config->newCopiesPerHour;
        options.newCopiesScope = ApiKeyFingerprint(config->apiKey);
        options.replicaName = config->replicaName;
        saves = OpenSaveStore(*config, options);
        gifts = OpenGiftStore(*config, options);
    } catch (const StoreError& e) {
        LogLine({{"event", "storage_error"}, {"error", e.what()}});
        return 1;
    }

    Metrics metrics(RoutePaths());
    HealthState health;
    std::optional<TokenBucket> newCopies;
    // An hour's worth may come at once (a launch day); after that they refill evenly.
    if (config->newCopiesPerHour > 0)
        newCopies.emplace(config->newCopiesPerHour / 3600.0, config->newCopiesPerHour);
    auto workers = std::make_unique<DatabaseWorkers>(config->dbThreads, config->dbQueueLimit);
    Router router;
    ServiceContext context{*config,    *saves, metrics, health, *workers, newCopies ? &*newCopies : nullptr,
                           gifts.get()};
    AddRoutes(router, context);
    auto prober = std::make_unique<Prober>(*saves, health);

    HttpServer server(*config, router, metrics);
    try {
        server.Bind();
    } catch (const std::exception& e) {
        LogLine({{"event", "listen_error"}, {"error", e.what()}});
        return 1;
    }

    if (config->replicaName.empty()) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0) std::snprintf(host, sizeof host, "localhost");
        config->replicaName = std::string(host) + ":" + std::to_string(server.Port());
    }
    metrics.SetReplica(config->replicaName, saves->Kind());
    // Behind one balancer, a client's requests spread over the servers; they keep one limit.
    saves->ShareRateLimits(server.RateLimiter());

    // The first stdout line tells whoever started us where we listen (port 0 picks one).
    std::string address = server.Address();
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    std::printf("listening %s:%u\n", address.c_str(), static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    nlohmann::ordered_json start = {{"event", "start"},         {"address", server.Address()},
                                    {"port", server.Port()},    {"tls", config->Tls()},
                                    {"storage", saves->Kind()}, {"threads", config->threads}};
    start["replica"] = config->replicaName;
    start["db_threads"] = config->dbThreads;
    start["max_connections"] = config->maxConnections;
    start["descriptor_limit"] = static_cast<unsigned long long>(descriptors);
    if (saves->Kind() == std::string("sqlite")) start["db"] = config->sqlitePath;
    LogLine(start);
    if (!config->Tls()) {
        // Every request carries the API key and a device id; say so loudly on every start.
        LogLine({{"event", "warning"},
                 {"level", "WARNING"},
                 {"warning",
                  "PLAIN HTTP: TLS is off (plain_http = true). The API key and device ids travel "
                  "in the clear. Serve this only behind a TLS-terminating proxy on a private network."}});
    }

    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        LogLine({{"event", "stop"}, {"signal", signal == SIGTERM ? "SIGTERM" : "SIGINT"}});
        server.Stop();
    });
    server.Run();
    waiter.join();
    // Fetches and stores still queued are answered (or fail) while the network side, stopped
    // but not yet torn down, can still take their answers.
    prober.reset();
    workers.reset();
    gifts.reset();
    saves.reset();
    LogLine({{"event", "stopped"}});
    return 0;
}
