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
    void Add(std::string path, std::set<std::string> methods, Handler handler);
    // The handler reads the rest of the path itself and must treat it as a name, never a file path.
    void AddPrefix(std::string prefix, std::set<std::string> methods, Handler handler);

    // 404 for an unknown path, 405 (with Allow) for a known path and another method.
    Response Dispatch(const Request& request) const;

  private:
    struct Route {
        std::string path;
        bool prefix;
        std::set<std::string> methods;
        Handler handler;
    };
    const Route* Find(const std::string& path) const;

    std::vector<Route> routes_;
};

}  // namespace kavrel::server
