#include "server/Router.hpp"

namespace kavrel::server {

void Router::Add(std::string path, std::set<std::string> methods, Handler handler) {
    routes_.push_back({std::move(path), false, std::move(methods), std::move(handler)});
}

void Router::AddPrefix(std::string prefix, std::set<std::string> methods, Handler handler) {
    routes_.push_back({std::move(prefix), true, std::move(methods), std::move(handler)});
}

const Router::Route* Router::Find(const std::string& path) const {
    const Route* best = nullptr;
    for (const auto& route : routes_) {
        if (!route.prefix) {
            if (route.path == path) return &route;
        } else if (path.size() > route.path.size() && path.compare(0, route.path.size(), route.path) == 0) {
            // The longest prefix wins so a sub-folder can have its own handler.
            if (!best || route.path.size() > best->path.size()) best = &route;
        }
    }
    return best;
}

Response Router::Dispatch(const Request& request) const {
    const Route* route = Find(request.path);
    if (!route) return Response::Text(404, "not found\n");
    if (!route->methods.count(request.method)) {
        Response r = Response::Text(405, "method not allowed\n");
        std::string allow;
        for (const auto& m : route->methods) allow += (allow.empty() ? "" : ", ") + m;
        r.headers["Allow"] = allow;
        return r;
    }
    return route->handler(request);
}

}  // namespace kavrel::server
