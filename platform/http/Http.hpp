#pragma once
// Web requests: GET, url-encoded and multipart POSTs, and file downloads streamed to disk. They
// run on a background thread; once a frame the engine hands progress and finished answers to
// the main thread, so a routine simply waits and then reads the result:
//
//   HttpRequest req = HttpRequest::Post(url, form).SetTimeout(30);
//   co_await req;
//   if (!req.error().empty()) ...      // no answer: the transport's message
//   else if (req.status() >= 400) ...  // the server answered with an error
//
// HTTPS certificates are checked against the system's authorities, plus those in the PEM file
// named by the setting "ca_file" when it is set (a self-hosted service). Only http and https
// addresses are fetched, and a request to an https address follows redirects to https ones
// only. An answer kept in memory is refused past "http_max_body_bytes" (default 4 MiB) with
// an error naming the limit. The request object is a shared handle: copies see the same request, and
// dropping the last copy of a request still running aborts it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Routine.hpp"

namespace kavrel {

// A multipart form; its parts are sent in the order they were added.
class WebForm {
  public:
    struct Part {
        std::string name, value;
        bool isFile = false;
        std::string fileName, contentType;  // file parts only
    };
    WebForm& AddField(std::string name, std::string value);
    WebForm& AddBinaryData(std::string name, std::string bytes, std::string fileName,
                           std::string contentType = "application/octet-stream");
    const std::vector<Part>& parts() const { return parts_; }

  private:
    std::vector<Part> parts_;
};

// Url-encoded fields, sent in this order.
using HttpFields = std::vector<std::pair<std::string, std::string>>;

class HttpRequest {
  public:
    static HttpRequest Get(std::string url);
    static HttpRequest PostForm(std::string url, HttpFields fields);  // x-www-form-urlencoded
    static HttpRequest Post(std::string url, WebForm form);           // multipart/form-data
    // Streams the body into `tempPath` (default: path + ".part") and renames it to `path` only
    // when the whole body arrived with a success status; otherwise the temporary file is deleted
    // and nothing is left under `path`.
    static HttpRequest Download(std::string url, std::string path, std::string tempPath = {});

    HttpRequest() = default;  // no request; reads as done with an error

    // Before the request is sent.
    HttpRequest& SetHeader(std::string name, std::string value);
    HttpRequest& SetTimeout(float seconds);         // the whole request; 0 (default) is none
    HttpRequest& SetConnectTimeout(float seconds);  // default 10
    // Off: a redirect is the answer itself (its status and "Location" header). Default on.
    HttpRequest& SetFollowRedirects(bool follow);
    // Bytes of body beyond which the request fails; 0 is no bound. Default: the setting
    // "http_max_body_bytes" for answers kept in memory, none for downloads to a file.
    HttpRequest& SetMaxBodyBytes(std::uint64_t bytes);

    // Downloads: called with the temporary file once the whole body arrived, on the request's
    // own thread, before the rename; a non-empty answer fails the download with it as the
    // error and deletes the file, so only a file that passed ever has the final name.
    HttpRequest& SetVerifier(std::function<std::string(const std::string& tempPath)> check);

    // Starts the request (once; later calls return the same operation). `co_await req` sends it.
    AsyncOperation Send();
    // Stops a running request: done at once with the error "Request aborted", and a download
    // leaves no file. A request already finished in the background completes as usual instead.
    void Abort();

    bool isDone() const;
    bool succeeded() const { return isDone() && error().empty() && status() > 0 && status() < 400; }
    // Share of the body received, 0 to 1, from the answer's Content-Length (0 while unknown).
    float progress() const;
    std::uint64_t downloadedBytes() const;
    std::int64_t contentLength() const;  // -1 while unknown

    // The answer, once done.
    long status() const;                              // HTTP status of the final answer; 0 when none came
    const std::string& body() const;                  // empty for a download that succeeded
    const std::string& error() const;                 // transport failure, empty when an answer came
    bool timedOut() const;                            // the failure was one of the time-outs
    std::string header(std::string_view name) const;  // case-insensitive; empty when absent
    const std::vector<std::pair<std::string, std::string>>& headers() const;

    const std::string& url() const;

    struct Control;

  private:
    explicit HttpRequest(std::shared_ptr<Control> c) : control_(std::move(c)) {}
    std::shared_ptr<Control> control_;
};

inline auto operator co_await(HttpRequest& request) {
    return operator co_await(request.Send());
}

}  // namespace kavrel
