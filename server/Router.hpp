#pragma once

#include <set>
#include <string>
#include <vector>

#include "server/Http.hpp"

namespace kavrel::server {

// The route table. Exact paths for the scripts the game posts to, prefixes for folders it downloads
// from ("/kavrel/maps/" + name). Each endpoint lives in its own handler file and registers here.
class Router {
  public:
    // Handlers run on the network thread and must never wait there: anything that may wait on the
    // database goes to the DatabaseWorkers or the store's writer and answers through its Reply.
    // Routes that reach the database are rate-limited per client; status routes are not.
    enum class Limits { PerClientRate, None };

    void Add(std::string path, std::set<std::string> methods, Handler handler,
             Limits limits = Limits::PerClientRate);
    void Add(std::string path, std::set<std::string> methods, AsyncHandler handler,
             Limits limits = Limits::PerClientRate);
    // The handler reads the rest of the path itself and must treat it as a name, never a file path.
    void AddPrefix(std::string prefix, std::set<std::string> methods, Handler handler,
                   Limits limits = Limits::PerClientRate);

    // The handler for a request, or the answer when there is none: 404 for an unknown path, 405
    // (with Allow) for a known path and another method.
    struct Resolved {
        const AsyncHandler* handler = nullptr;
        Limits limits = Limits::None;
        std::string endpoint;  // the route's path, or "other"
        Response answer;       // when there is no handler
    };
    Resolved Resolve(const Request& request) const;

    // The route path a request path counts under, or "other".
    std::string EndpointOf(const std::string& path) const;

  private:
    struct Route {
        std::string path;
        bool prefix;
        std::set<std::string> methods;
        AsyncHandler handler;
        Limits limits;
    };
    const Route* Find(const std::string& path) const;

    std::vector<Route> routes_;
};

}  // namespace kavrel::server
