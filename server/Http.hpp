#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kavrel::server {

// The transport-neutral request a handler sees. Header names are lower-case.
struct Request {
    std::string method;
    std::string path;   // target without the query string
    std::string query;  // after '?', undecoded
    std::map<std::string, std::string> headers;
    std::string body;

    const std::string* Header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? nullptr : &it->second;
    }
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::shared_ptr<const std::string> sharedBody;  // sent instead of `body` when set, without a copy
    // The same bytes as `sharedBody` in a file that plain HTTP may send with sendfile; `keep`
    // holds it open until sent.
    int bodyFd = -1;
    std::shared_ptr<const void> bodyFdKeep;
    std::map<std::string, std::string> headers;  // extra headers, e.g. Allow
    // A body streamed from a file, in chunks, without reading it whole: `streamLength` bytes from
    // `streamOffset` of `streamFd`, which `streamKeep` holds open until sent. With `headOnly`
    // (an answer to HEAD) only the header goes, with the body's length.
    int streamFd = -1;
    std::uint64_t streamOffset = 0, streamLength = 0;
    std::shared_ptr<const void> streamKeep;
    bool headOnly = false;
    std::function<void(std::uint64_t)> onStreamed;  // the bytes of body that left, once sent

    static Response Text(int status, std::string body) {
        Response r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
};

using Handler = std::function<Response(const Request&)>;
// A handler that answers later, from any thread: `reply` is called exactly once. The cloud save
// hands a store to the database writer this way, so no thread waits for the commit.
using Reply = std::function<void(Response)>;
using AsyncHandler = std::function<void(const Request&, Reply)>;

}  // namespace kavrel::server
