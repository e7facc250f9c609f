/*
 * Registration keeps each handler in the asynchronous form, so callers deal with one type whether
 * the answer comes at once or later. Resolve turns a lookup into a handler or a finished 404 or
 * 405. Its result points into the route table, so routes must all be added before requests are
 * resolved: a later push_back may move them.
 */
#include "server/Router.hpp"

namespace kavrel::server {

namespace {

// The wrapped handler replies before the call returns, on the caller's thread.
AsyncHandler Answering(Handler handler) {
    return [handler = std::move(handler)](const Request& request, Reply reply) { reply(handler(request)); };
}

}  // namespace

void Router::Add(std::string path, std::set<std::string> methods, Handler handler, Limits limits) {
    Add(std::move(path), std::move(methods), Answering(std::move(handler)), limits);
}

void Router::Add(std::string path, std::set<std::string> methods, AsyncHandler handler, Limits limits) {
    routes_.push_back({std::move(path), false, std::move(methods), std::move(handler), limits});
}

void Router::AddPrefix(std::string prefix, std::set<std::string> methods, Handler handler, Limits limits) {
    routes_.push_back({std::move(prefix), true, std::move(methods), Answering(std::move(handler)), limits});
}

// An exact match ends the search, even after a prefix has matched. A prefix needs at least one
// character after it: "/kavrel/maps/" matches "/kavrel/maps/a" but not itself. Among equal paths
// the first registered wins.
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

Router::Resolved Router::Resolve(const Request& request) const {
    Resolved out;
    const Route* route = Find(request.path);
    if (!route) {
        out.endpoint = "other";
        out.answer = Response::Text(404, "not found\n");
        return out;
    }
    // Set before the method check, so a 405 still carries its route's path.
    out.endpoint = route->path;
    if (!route->methods.count(request.method)) {
        out.answer = Response::Text(405, "method not allowed\n");
        std::string allow;
        for (const auto& m : route->methods) allow += (allow.empty() ? "" : ", ") + m;
        out.answer.headers["Allow"] = allow;
        return out;
    }
    out.handler = &route->handler;
    out.limits = route->limits;
    return out;
}

std::string Router::EndpointOf(const std::string& path) const {
    const Route* route = Find(path);
    return route ? route->path : "other";
}

}  // namespace kavrel::server
