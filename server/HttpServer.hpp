#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/Config.hpp"
#include "server/Limits.hpp"
#include "server/Metrics.hpp"
#include "server/Router.hpp"

namespace kavrel::server {

// HTTP/1.1 with keep-alive, over TLS when the config has a certificate, on network threads that
// each run their own event loop. Every request is read whole (up to the body limit) and handed to
// the router; handlers never wait on the database here (they hand that to the database workers or
// the store's writer and answer later), so a slow database never holds up reading, answering or
// /health. Connections are capped, deadlines cover the header and the body, and each answered
// request is logged as one line and counted in the metrics.
class HttpServer {
  public:
    HttpServer(const ServerConfig& config, const Router& router, Metrics& metrics);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Loads the certificate and binds; throws std::runtime_error with a readable reason.
    void Bind();
    std::string Address() const;
    std::uint16_t Port() const;

    // Serves until Stop(), then lets requests in flight finish (for a few seconds at most).
    void Run();
    // Stops accepting and closes idle connections. Safe from any thread.
    void Stop();
    // The per-client limits of the database routes, for sharing with other servers.
    ClientRateLimiter& RateLimiter();

    class Impl;  // the Asio/Beast side, kept out of this header

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kavrel::server
