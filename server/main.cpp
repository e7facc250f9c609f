// kavrel-server: the studio's web service (cloud save and, later, the game's other endpoints).
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <thread>

#include "KavrelRevision.hpp"
#include "server/Config.hpp"
#include "server/HttpServer.hpp"
#include "server/Log.hpp"
#include "server/Router.hpp"
#include "server/SaveStore.hpp"
#include "server/Service.hpp"

using namespace kavrel::server;

namespace {

constexpr const char* kUsage =
    "usage: kavrel-server [--config FILE] | --version\n"
    "Settings (file key / environment variable, the environment wins):\n"
    "  listen / KAVREL_SERVER_LISTEN              address to bind (127.0.0.1)\n"
    "  port / KAVREL_SERVER_PORT                  port, 0 picks a free one (8443)\n"
    "  tls_cert, tls_key / KAVREL_SERVER_TLS_CERT, KAVREL_SERVER_TLS_KEY   PEM files; TLS when both set\n"
    "  api_key / KAVREL_SERVER_API_KEY            the key the game sends\n"
    "  api_key_file / KAVREL_SERVER_API_KEY_FILE  a file holding the key\n"
    "  db / KAVREL_SERVER_DB                      SQLite file (kavrel-server.db)\n"
    "  database_url / KAVREL_SERVER_DATABASE_URL  PostgreSQL URL; used instead of SQLite when set\n"
    "  max_body_bytes / KAVREL_SERVER_MAX_BODY_BYTES  largest request body (1048576)\n"
    "  threads / KAVREL_SERVER_THREADS            worker threads; 0: one per core, 2 to 4\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("kavrel-server %s (%s)\n", KAVREL_VERSION, kavrel::SourceRevision());
        return 0;
    }
    std::string error;
    auto args = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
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
    // Measured on loopback: past four threads on one io_context, contention costs more than the
    // extra cores give. Each thread also holds one database connection.
    if (config->threads == 0) config->threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);

    // Signals go to one waiting thread only, so workers are never interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<SaveStore> saves;
    try {
        saves = OpenSaveStore(*config, config->threads);
    } catch (const StoreError& e) {
        LogLine({{"event", "storage_error"}, {"error", e.what()}});
        return 1;
    }

    Router router;
    ServiceContext context{*config, *saves};
    AddRoutes(router, context);

    HttpServer server(*config, router);
    try {
        server.Bind();
    } catch (const std::exception& e) {
        LogLine({{"event", "listen_error"}, {"error", e.what()}});
        return 1;
    }

    // The first stdout line tells whoever started us where we listen (port 0 picks one).
    std::string address = server.Address();
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    std::printf("listening %s:%u\n", address.c_str(), static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    nlohmann::ordered_json start = {{"event", "start"},         {"address", server.Address()},
                                    {"port", server.Port()},    {"tls", config->Tls()},
                                    {"storage", saves->Kind()}, {"threads", config->threads}};
    if (saves->Kind() == std::string("sqlite")) start["db"] = config->sqlitePath;
    LogLine(start);

    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        LogLine({{"event", "stop"}, {"signal", signal == SIGTERM ? "SIGTERM" : "SIGINT"}});
        server.Stop();
    });
    server.Run();
    waiter.join();
    LogLine({{"event", "stopped"}});
    return 0;
}
