/*
 * Runs a listening socket whose accept thread starts one worker thread per connection. A worker
 * does the TLS handshake if there is a context, parses the request into a SeenRequest, records it,
 * asks the handler for an Answer and writes that out with its delays, pieces and cut. The stop
 * flag and the request list are shared between threads under one mutex, and a condition variable
 * ends the workers' waits once the destructor sets the flag. SplitMultipart stands apart from the
 * server: it takes a body and its Content-Type value, such as those of a recorded request.
 */
#pragma once
// A tiny scriptable HTTP/1.1 server on 127.0.0.1 (plain or TLS) for the answers a real service
// rarely gives: stalls, trickled bodies, bodies cut short, odd statuses. One request per
// connection; every request is recorded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kavrel::test {

struct SeenRequest {
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Names compare without regard to case and the first match wins. A missing header gives an
    // empty string, just like one sent with an empty value.
    std::string header(const std::string& name) const {
        for (auto& [n, v] : headers)
            if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
        return {};
    }
};

// The defaults give a 200 with an empty body, sent at once. The pieces are separate writes of one
// plain body, not HTTP chunked encoding.
struct Answer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double delaySeconds = 0;               // before anything is sent
    bool neverAnswer = false;              // hold the connection open until the server stops
    std::size_t chunkBytes = 0;            // trickle the body in pieces of this size ...
    double chunkPauseSeconds = 0;          // ... with this pause between them
    std::size_t cutAfterBytes = SIZE_MAX;  // close the connection after this much of the body
};

// One part of a multipart/form-data body as it arrived.
struct SentPart {
    std::string name, fileName, contentType, value;
    bool isFile = false;
};

// The parts of a multipart body, in order; `contentType` is the request's header with the
// boundary.
inline std::vector<SentPart> SplitMultipart(const std::string& body, const std::string& contentType) {
    // Returns the text between the quotes after `key=`, or nullopt when the key is absent, so an
    // empty value can be told from a missing one.
    auto quoted = [](const std::string& head, const std::string& key) -> std::optional<std::string> {
        std::size_t at = head.find(key + "=\"");
        if (at == std::string::npos) return std::nullopt;
        at += key.size() + 2;
        return head.substr(at, head.find('"', at) - at);
    };
    std::vector<SentPart> parts;
    std::size_t b = contentType.find("boundary=");
    if (b == std::string::npos) return parts;
    // Takes everything after the 9 characters of "boundary=", so the boundary must be unquoted and
    // the header's last parameter.
    std::string boundary = "--" + contentType.substr(b + 9);
    std::size_t pos = body.find(boundary);
    while (pos != std::string::npos) {
        pos += boundary.size();
        // Two dashes straight after a boundary mark the end of the whole body.
        if (body.compare(pos, 2, "--") == 0) break;
        pos += 2;  // CRLF
        std::size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) break;
        // The CRLF before a boundary belongs to the delimiter, so searching for both together
        // keeps it out of the part's value. A part with no boundary after it is dropped.
        std::size_t next = body.find("\r\n" + boundary, headEnd);
        if (next == std::string::npos) break;
        std::string head = body.substr(pos, headEnd - pos);
        SentPart part;
        // "filename=" also holds "name=": look for the plain one after a separator.
        part.name = quoted(head, "; name").value_or("");
        // The presence of a filename makes a part a file, even when the name is empty.
        if (auto f = quoted(head, "filename")) {
            part.isFile = true;
            part.fileName = *f;
        }
        // 14 is the length of "Content-Type: ". When this is the last header of the part no CRLF
        // follows, and the huge count that results makes substr run to the end of the head.
        if (std::size_t ct = head.find("Content-Type: "); ct != std::string::npos)
            part.contentType = head.substr(ct + 14, head.find("\r\n", ct) - ct - 14);
        part.value = body.substr(headEnd + 4, next - headEnd - 4);
        parts.push_back(std::move(part));
        // Skips only the CRLF, leaving `pos` on the boundary that the top of the loop steps over.
        pos = next + 2;
    }
    return parts;
}

class LoopbackServer {
  public:
    using Handler = std::function<Answer(const SeenRequest&)>;

    // TLS when a certificate and key (PEM files) are given.
    explicit LoopbackServer(Handler handler, const std::string& certFile = {},
                            const std::string& keyFile = {})
        : handler_(std::move(handler)) {
        if (!certFile.empty()) {
            // TLS writes with plain write(): a client hanging up mid-answer (a refused, too-large
            // body) must not end the test program.
            std::signal(SIGPIPE, SIG_IGN);
            ctx_ = SSL_CTX_new(TLS_server_method());
            if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("LoopbackServer: cannot load the TLS certificate");
        }
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
        addr.sin_port = 0;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0)
            throw std::runtime_error("LoopbackServer: cannot listen");
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket, port and TLS context that the threads use are in place.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    // The order matters: the acceptor is joined first, so no worker can be added while the list is
    // walked, and the socket and TLS context go only after the threads that use them. Waiting
    // workers wake at once, but one blocked in a read may hold this up until its receive timeout.
    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        acceptor_.join();
        for (auto& t : workers_) t.join();
        close(fd_);
        if (ctx_) SSL_CTX_free(ctx_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "") const {
        return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy made under the lock, so a test can look at it while workers go on appending.
    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Connections accepted, finished or not (a failed TLS handshake counts).
    int connections() const { return connections_; }

  private:
    struct Conn {
        int fd;
        SSL* ssl;
        // Zero or less means the peer closed, an error or a timeout; ReadRequest treats them
        // alike.
        long Read(char* buf, int n) { return ssl ? SSL_read(ssl, buf, n) : recv(fd, buf, n, 0); }
        bool Write(const char* data, std::size_t n) {
            while (n > 0) {
                // MSG_NOSIGNAL turns a hung-up client into a failed send instead of a SIGPIPE. A
                // call may take only part of the data, hence the loop.
                long w = ssl ? SSL_write(ssl, data, static_cast<int>(n)) : send(fd, data, n, MSG_NOSIGNAL);
                if (w <= 0) return false;
                data += w;
                n -= static_cast<std::size_t>(w);
            }
            return true;
        }
    };

    void AcceptLoop() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit brings the loop back to the stop flag even when nobody connects; a
            // bare accept would block there.
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++connections_;
            // Five seconds per receive, so a client that connects and stays silent cannot hold its
            // worker, and the destructor's join, forever.
            timeval tv{5, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, c] { Serve(c); });
        }
    }

    // Waits up to `seconds`; false when the server is stopping.
    bool Pause(double seconds) {
        std::unique_lock lock(mutex_);
        // The mutex is released while waiting. The predicate absorbs spurious wake-ups and makes
        // the call return at once if the stop came earlier.
        return !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
    }

    void Serve(int fd) {
        Conn conn{fd, nullptr};
        if (ctx_) {
            conn.ssl = SSL_new(ctx_);
            SSL_set_fd(conn.ssl, fd);
            if (SSL_accept(conn.ssl) != 1) {
                ERR_clear_error();
                Close(conn);
                return;
            }
        }
        SeenRequest req;
        if (!ReadRequest(conn, req)) {
            Close(conn);
            return;
        }
        {
            // Recorded before the handler runs, so a client that has its answer will find its
            // request in the list. Requests cut short never get here.
            std::lock_guard lock(mutex_);
            seen_.push_back(req);
        }
        // Called on the worker's thread without the mutex: the handler may call requests(), but
        // must cope with running for several connections at once.
        Answer a = handler_(req);
        if (a.delaySeconds > 0 && !Pause(a.delaySeconds)) return Close(conn);
        if (a.neverAnswer) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_; });
            // Closing can write to the network, so the mutex is given up first for the other
            // workers.
            lock.unlock();
            return Close(conn);
        }
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + Reason(a.status) + "\r\n";
        bool hasLength = false;
        for (auto& [n, v] : a.headers) {
            head += n + ": " + v + "\r\n";
            if (strcasecmp(n.c_str(), "Content-Length") == 0) hasLength = true;
        }
        // States the full body size even when the body will be cut: with 100 bytes and a cut after
        // 40, the client is promised 100 and gets 40. A Content-Length among the answer's own
        // headers takes precedence.
        if (!hasLength) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!conn.Write(head.data(), head.size())) return Close(conn);
        std::size_t limit = std::min(a.cutAfterBytes, a.body.size());
        // Without a piece size, all goes in one write. A 10-byte body in pieces of 4, cut after 9,
        // goes out as 4, 4 and 1. With a limit of 0 the step may be 0 too, but the loop then never
        // runs.
        std::size_t step = a.chunkBytes ? a.chunkBytes : limit;
        for (std::size_t off = 0; off < limit; off += step) {
            if (off > 0 && a.chunkPauseSeconds > 0 && !Pause(a.chunkPauseSeconds)) break;
            if (!conn.Write(a.body.data() + off, std::min(step, limit - off))) break;
        }
        Close(conn);
    }

    static bool ReadRequest(Conn& conn, SeenRequest& req) {
        std::string data;
        char buf[16384];
        std::size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            long n = conn.Read(buf, sizeof buf);
            if (n <= 0) return false;
            data.append(buf, static_cast<std::size_t>(n));
        }
        std::string head = data.substr(0, end);
        // A read can bring the start of the body along with the headers; those bytes are kept
        // here.
        std::string rest = data.substr(end + 4);
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        std::size_t s1 = first.find(' '), s2 = first.rfind(' ');
        req.method = first.substr(0, s1);
        // The target lies between the first and last space: in "GET /a HTTP/1.1" these are at 3
        // and 6, which leaves 2 characters.
        req.target = first.substr(s1 + 1, s2 - s1 - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        std::size_t length = 0;
        while (pos < head.size()) {
            std::size_t e = head.find("\r\n", pos);
            // The last header line has no CRLF of its own, because the head was cut off before the
            // blank line.
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                if (strcasecmp(name.c_str(), "Content-Length") == 0) length = std::stoul(value);
                req.headers.emplace_back(name, value);
            }
            pos = e + 2;
        }
        // The body is measured by Content-Length alone; without that header the length stays 0 and
        // the body is empty.
        while (rest.size() < length) {
            long n = conn.Read(buf, sizeof buf);
            if (n <= 0) return false;
            rest.append(buf, static_cast<std::size_t>(n));
        }
        req.body = rest.substr(0, length);
        return true;
    }

    static void Close(Conn& conn) {
        if (conn.ssl) {
            SSL_shutdown(conn.ssl);
            SSL_free(conn.ssl);
        }
        // Needed for TLS too: SSL_set_fd leaves the descriptor with the caller, so SSL_free does
        // not close it.
        close(conn.fd);
    }

    // Other statuses get a placeholder phrase; clients go by the number.
    static const char* Reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 400:
                return "Bad Request";
            case 401:
                return "Unauthorized";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            case 503:
                return "Service Unavailable";
            default:
                return "Status";
        }
    }

    Handler handler_;
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // Atomic because connections() reads it without the mutex while the accept thread counts.
    std::atomic<int> connections_{0};
    std::vector<SeenRequest> seen_;
};

}  // namespace kavrel::test
