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
    // Where a handler runs: on the database workers (anything that may wait on the database),
    // or inline on the network thread (answers from memory only).
    enum class Runs { OnDatabaseWorker, Inline };

    void Add(std::string path, std::set<std::string> methods, Handler handler,
             Runs runs = Runs::OnDatabaseWorker);
    void Add(std::string path, std::set<std::string> methods, AsyncHandler handler,
             Runs runs = Runs::OnDatabaseWorker);
    // The handler reads the rest of the path itself and must treat it as a name, never a file path.
    void AddPrefix(std::string prefix, std::set<std::string> methods, Handler handler,
                   Runs runs = Runs::OnDatabaseWorker);

    // The handler for a request, or the answer when there is none: 404 for an unknown path, 405
    // (with Allow) for a known path and another method.
    struct Resolved {
        const AsyncHandler* handler = nullptr;
        Runs runs = Runs::Inline;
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
        Runs runs;
    };
    const Route* Find(const std::string& path) const;

    std::vector<Route> routes_;
};

}  // namespace kavrel::server
