#include "server/HttpServer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/Limits.hpp"
#include "server/Log.hpp"
#include "server/detail/Beast.hpp"
#include "server/detail/RequestParser.hpp"

namespace kavrel::server {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kDrainTimeout = std::chrono::seconds(2);
constexpr auto kStopGrace = std::chrono::seconds(5);
constexpr std::size_t kDrainLimit = 4 * 1024 * 1024;
constexpr std::size_t kLoggedPathLimit = 200;
// Bodies are read in pieces this large (Beast's default starts at 512 bytes).
constexpr std::size_t kBodyReadBytes = 64 * 1024;
constexpr auto kLimitLogInterval = std::chrono::seconds(10);

std::string Lower(std::string_view s) {
    std::string out(s);
    // Header names are ASCII; no locale needed.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Gives Impl one non-template type for the plain and the TLS Session, so a single map can hold
// both.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    virtual void Shutdown() = 0;
};

}  // namespace

class HttpServer::Impl {
  public:
    Impl(const ServerConfig& config, const Router& router, Metrics& metrics)
        : config_(config),
          router_(router),
          metrics_(metrics),
          limiter_(config.rateLimit, config.rateBurst),
          iocs_(MakeContexts(config.threads)),
          acceptor_(iocs_[0]->get_executor()) {
        // Without a work guard, a context that has no connections yet would run out of work and
        // its thread would leave run().
        for (auto& ioc : iocs_) keepRunning_.push_back(net::make_work_guard(*ioc));
    }

    void Bind() {
        if (config_.Tls()) {
            tls_.emplace(ssl::context::tls_server);
            tls_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                              ssl::context::no_sslv3 | ssl::context::single_dh_use);
            SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
            try {
                tls_->use_certificate_chain_file(config_.tlsCert);
                tls_->use_private_key_file(config_.tlsKey, ssl::context::pem);
            } catch (const std::exception& e) {
                throw std::runtime_error("cannot load TLS certificate or key: " + std::string(e.what()));
            }
        }
        beast::error_code ec;
        auto address = net::ip::make_address(config_.listen, ec);
        if (ec) throw std::runtime_error("bad listen address " + config_.listen);
        tcp::endpoint endpoint(address, config_.port);
        // Each step runs only if the ones before it succeeded, so ec still holds the first failure
        // when it is reported.
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
        if (ec)
            throw std::runtime_error("cannot listen on " + config_.listen + ":" +
                                     std::to_string(config_.port) + ": " + ec.message());
        // Read back rather than taken from the config: with port 0 the system picks a free port,
        // and Port() must report that one.
        bound_ = acceptor_.local_endpoint();
    }

    tcp::endpoint Bound() const { return bound_; }

    void Run() {
        Accept();
        std::vector<std::thread> workers;
        running_ = static_cast<unsigned>(iocs_.size());
        for (auto& ioc : iocs_)
            workers.emplace_back([this, ioc = ioc.get()] {
                RunCatching(*ioc);
                std::lock_guard lock(mutex_);
                --running_;
                changed_.notify_all();
            });
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopRequested_ || running_ == 0; });
            // Requests in flight finish; a client that keeps a connection busy longer is cut off.
            if (!changed_.wait_for(lock, kStopGrace, [&] { return running_ == 0; }))
                for (auto& ioc : iocs_) ioc->stop();
        }
        for (auto& t : workers) t.join();
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) return;
            stopRequested_ = true;
        }
        // Set before the registry is copied below. A session that registers after the copy gets no
        // Shutdown(), but its ReadHeader() sees this flag and closes the connection.
        stopping_ = true;
        // Asio sockets are not thread-safe, so the acceptor is closed on its own thread. The
        // pending accept then completes with an error and is not renewed.
        net::post(acceptor_.get_executor(), [this] {
            beast::error_code ec;
            acceptor_.close(ec);
            if (acceptRetry_) acceptRetry_->cancel();
        });
        // The sessions are locked into this vector but used after sessionsMutex_ is released. A
        // reference taken here may turn out to be the last, and ~Session() calls Unregister(),
        // which takes the same mutex.
        std::vector<std::shared_ptr<SessionBase>> live;
        {
            std::lock_guard lock(sessionsMutex_);
            for (auto& [ptr, weak] : sessions_)
                if (auto s = weak.lock()) live.push_back(std::move(s));
        }
        for (auto& s : live) s->Shutdown();
        std::lock_guard lock(mutex_);
        // Each thread now ends once its connections have.
        for (auto& guard : keepRunning_) guard.reset();
        changed_.notify_all();
    }

    // Sessions register so Stop() can reach the idle ones.
    void Register(SessionBase* key, std::weak_ptr<SessionBase> session) {
        std::lock_guard lock(sessionsMutex_);
        sessions_[key] = std::move(session);
    }
    void Unregister(SessionBase* key) {
        std::lock_guard lock(sessionsMutex_);
        sessions_.erase(key);
    }

    const ServerConfig& config() const { return config_; }
    const Router& router() const { return router_; }
    Metrics& metrics() { return metrics_; }
    bool stopping() const { return stopping_; }
    std::chrono::milliseconds headerTimeout() const {
        return std::chrono::milliseconds(config_.headerTimeoutMs);
    }
    std::chrono::milliseconds bodyTimeout() const { return std::chrono::milliseconds(config_.bodyTimeoutMs); }

    ClientRateLimiter& limiter() { return limiter_; }

    bool AllowClient(const std::string& address) {
        if (limiter_.Allow(address)) return true;
        metrics_.CountRateLimited();
        rateLog_.Note();
        return false;
    }

    // Called from ~Session(), so a connection holds its slot under maxConnections until its last
    // callback has let go of it, not just until its socket closes.
    void ConnectionClosed() {
        connections_.fetch_sub(1);
        metrics_.ConnectionClosed();
    }

  private:
    void Accept();

    // Whatever a connection's handlers throw ends that connection, never the process: the
    // operation that threw is dropped with the session it held, and the thread runs on.
    void RunCatching(net::io_context& ioc) {
        for (;;) {
            try {
                ioc.run();
                return;
            } catch (const std::exception& e) {
                connectionErrorLog_.Note(e.what());
            } catch (...) {
                connectionErrorLog_.Note("unknown exception");
            }
        }
    }

    // One io_context per network thread: a connection lives on one thread, so it needs no strand
    // and its completions never wake another thread.
    static std::vector<std::unique_ptr<net::io_context>> MakeContexts(unsigned threads) {
        std::vector<std::unique_ptr<net::io_context>> out;
        // A configured count of 0 still gives one context, which the acceptor needs.
        for (unsigned i = 0; i < std::max(1u, threads); ++i)
            out.push_back(std::make_unique<net::io_context>(1));
        return out;
    }

    const ServerConfig& config_;
    const Router& router_;
    Metrics& metrics_;
    ClientRateLimiter limiter_;
    ThrottledLog limitLog_{"connection_limit", kLimitLogInterval};
    ThrottledLog acceptLog_{"accept_error", kLimitLogInterval};
    ThrottledLog rateLog_{"rate_limited", kLimitLogInterval};
    ThrottledLog connectionErrorLog_{"connection_error", kLimitLogInterval};
    std::atomic<std::size_t> connections_{0};
    // Declared before the io_context: handlers it still holds when destroyed end sessions, and
    // those unregister here.
    std::mutex sessionsMutex_;
    // Weak, so that the registry does not keep a finished connection alive. Keyed by address
    // because ~Session() must remove its entry when its own weak_ptr can no longer be locked.
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions_;

    // Declared before the work guards, the acceptor and the retry timer, which refer to these
    // contexts and so must be destroyed first.
    std::vector<std::unique_ptr<net::io_context>> iocs_;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning_;
    std::size_t nextContext_ = 0;
    std::optional<ssl::context> tls_;
    tcp::acceptor acceptor_;
    tcp::endpoint bound_;

    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned running_ = 0;
    bool stopRequested_ = false;
    // Separate from stopRequested_, which Run() waits on under mutex_: sessions read this one on
    // each request without taking a lock.
    std::atomic<bool> stopping_{false};
    std::optional<net::steady_timer> acceptRetry_;
};

namespace {

// One connection. Runs on its network thread; reads a request, answers it, and repeats while the
// client keeps the connection alive.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  public:
    template <class... Args>
    Session(HttpServer::Impl& server, std::string client, Args&&... args)
        : server_(server), client_(std::move(client)), stream_(std::forward<Args>(args)...) {}
    ~Session() override {
        server_.Unregister(this);
        server_.ConnectionClosed();
    }

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object.
    void Start() {
        server_.Register(this, this->weak_from_this());
        // Everything the session does runs on its network thread, Shutdown() included.
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
    }

    void Begin() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            ReadHeader();
        } else {
            // The header timeout also bounds the handshake, so a client that connects and stays
            // silent is dropped. ReadHeader() then sets a fresh deadline.
            beast::get_lowest_layer(stream_).expires_after(server_.headerTimeout());
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->CloseNow();
                                        self->ReadHeader();
                                    });
        }
    }

    void Shutdown() override {
        // Posted because closing_ and idle_ are plain bools that belong to the network thread.
        // Cancelling an idle read brings OnHeader() an operation_aborted, which closes the
        // connection; a busy session finishes its answer first and sees closing_ afterwards.
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->closing_ = true;
            if (self->idle_) beast::get_lowest_layer(self->stream_).cancel();
        });
    }

  private:
    tcp::socket& Socket() { return beast::get_lowest_layer(stream_).socket(); }

    void ReadHeader() {
        if (closing_ || server_.stopping()) return CloseNow();
        parser_.emplace();
        parser_->body_limit(server_.config().maxBodyBytes);
        method_.clear();
        path_.clear();
        endpoint_ = "other";
        // A large body's buffer is not kept for an idle connection.
        if (buffer_.size() == 0 && buffer_.capacity() > kBodyReadBytes) buffer_.shrink_to_fit();
        idle_ = true;
        // One deadline for the whole header, however slowly its bytes trickle in.
        beast::get_lowest_layer(stream_).expires_after(server_.headerTimeout());
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        idle_ = false;
        started_ = Clock::now();
        if (ec == http::error::header_limit) return Fail(431, "request header too large\n");
        // A declared length over the limit is refused from the header alone.
        if (ec == http::error::body_limit) {
            NoteTarget();
            return Fail(413, "request body too large\n");
        }
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
            ec == beast::error::timeout || ec == net::error::eof || ec == net::ssl::error::stream_truncated)
            return CloseNow();
        if (ec) return Fail(400, "malformed request\n");

        NoteTarget();
        const auto& req = parser_->get();
        // A body in a coding we do not undo would be stored as it came.
        if (!detail::OnlyChunkedCoding(req)) return Fail(501, "transfer coding not supported\n");
        auto length = parser_->content_length();
        if (length && *length > server_.config().maxBodyBytes) return Fail(413, "request body too large\n");

        beast::get_lowest_layer(stream_).expires_after(server_.bodyTimeout());
        if (!length || *length > 0)
            buffer_.reserve(std::min(
                buffer_.max_size(),
                buffer_.size() + std::min<std::size_t>(length.value_or(kBodyReadBytes), kBodyReadBytes)));
        auto expect = req[http::field::expect];
        if (!expect.empty() && Lower(expect) == "100-continue") {
            continue_ = {};
            continue_.version(req.version());
            continue_.result(http::status::continue_);
            http::async_write(stream_, continue_,
                              [self = this->shared_from_this()](beast::error_code e, std::size_t) {
                                  if (e) return self->CloseNow();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void NoteTarget() {
        const auto& req = parser_->get();
        method_ = std::string(req.method_string());
        std::string_view target = req.target();
        // "/items?id=7" gives "/items"; without a '?' find() returns npos and the whole target is
        // kept.
        path_ = std::string(target.substr(0, target.find('?')));
        endpoint_ = server_.router().EndpointOf(path_);
    }

    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec == http::error::body_limit)
                                 return self->Fail(413, "request body too large\n");
                             // A chunked body's trailer past the header's limit.
                             if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
                                 return self->Fail(431, "request trailer too large\n");
                             if (ec == beast::error::timeout || ec == net::error::eof ||
                                 ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
                                 ec == net::error::connection_reset)
                                 return self->CloseNow();
                             if (ec) return self->Fail(400, "malformed request\n");
                             self->Handle();
                         });
    }

    void Handle() {
        auto message = parser_->release();
        Request request;
        request.method = method_;
        request.path = path_;
        std::string_view target = message.target();
        if (auto q = target.find('?'); q != std::string_view::npos)
            request.query = std::string(target.substr(q + 1));
        for (const auto& field : message) {
            std::string name = Lower(field.name_string());
            auto [it, inserted] = request.headers.emplace(name, std::string(field.value()));
            if (!inserted) it->second += ", " + std::string(field.value());
        }
        request.body = std::move(message.body());
        request.client = ClientAddress(request);
        unsigned version = message.version();
        bool keepAlive = message.keep_alive();

        Router::Resolved route = server_.router().Resolve(request);
        if (!route.handler) return Send(std::move(route.answer), version, keepAlive && Open(), false);
        if (route.limits == Router::Limits::PerClientRate && !server_.AllowClient(request.client)) {
            Response r = Response::Text(429, "too many requests\n");
            r.headers["Retry-After"] = "1";
            return Send(std::move(r), version, keepAlive && Open(), false);
        }
        Run(*route.handler, std::make_shared<Request>(std::move(request)), version, keepAlive);
    }

    bool Open() const { return !closing_ && !server_.stopping(); }

    // Runs the handler here; its answer, from whichever thread gives it, is sent on this
    // connection's thread. The guard keeps the network threads running until it has come, and
    // the request lives as long as the answer may still need it.
    void Run(const AsyncHandler& handler, std::shared_ptr<Request> request, unsigned version,
             bool keepAlive) {
        auto guard = std::make_shared<net::executor_work_guard<net::any_io_executor>>(
            net::make_work_guard(stream_.get_executor()));
        // Shared by the copies of reply, so the first answer wins whichever thread gives it. A
        // second one would start another write on a connection that may already be reading its
        // next request.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        Reply reply = [self = this->shared_from_this(), request, guard, answered, version,
                       keepAlive](Response response) {
            if (answered->exchange(true)) return;
            // Sent at once when answered on this connection's thread, else handed to it.
            net::dispatch(self->stream_.get_executor(),
                          [self, guard, response = std::move(response), version, keepAlive]() mutable {
                              // Open() is asked again at sending time: if a stop began while the
                              // handler worked, the answer tells the client that the connection
                              // will close.
                              self->Send(std::move(response), version, keepAlive && self->Open(), false);
                          });
        };
        try {
            handler(*request, reply);
        } catch (const std::exception& e) {
            LogLine({{"event", "handler_error"}, {"path", LoggedPath()}, {"error", e.what()}});
            // If the handler had already replied before throwing, the answered flag drops this
            // 500.
            reply(Response::Text(500, "internal error\n"));
        }
    }

    // The peer, or behind a proxy that says so, the last address the proxy added.
    std::string ClientAddress(const Request& request) const {
        const std::string& header = server_.config().clientAddressHeader;
        if (header.empty()) return client_;
        const std::string* value = request.Header(Lower(header));
        if (!value) return client_;
        std::string last = value->substr(value->rfind(',') == std::string::npos ? 0 : value->rfind(',') + 1);
        std::size_t b = last.find_first_not_of(' '), e = last.find_last_not_of(' ');
        return b == std::string::npos ? client_ : last.substr(b, e - b + 1);
    }

    // Answers a request that cannot be read to its end; the rest of it is drained before closing
    // so the client gets to read the answer.
    void Fail(int status, std::string body) {
        // 11 is Beast's number for HTTP/1.1, used because the request's own version may not have
        // been parsed. The connection cannot be kept: where the next request would start is
        // unknown.
        Send(Response::Text(status, std::move(body)), 11, false, true);
    }

    void Send(Response response, unsigned version, bool keepAlive, bool drain) {
        if (response.streamFd >= 0 && !drain) return SendStream(std::move(response), version, keepAlive);
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            if (response.bodyFd >= 0 && response.sharedBody && !drain)
                return SendFile(std::move(response), version, keepAlive);
        }
        status_ = response.status;
        response_ = {};
        response_.version(version);
        response_.result(static_cast<unsigned>(response.status));
        response_.set(http::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) response_.set(name, value);
        // The body is sent from where it lies: a shared copy (from the cache) or our own string.
        sharedBody_ = std::move(response.sharedBody);
        ownBody_ = std::move(response.body);
        const std::string& body = sharedBody_ ? *sharedBody_ : ownBody_;
        response_.body() = {body.data(), body.size()};
        response_.keep_alive(keepAlive);
        response_.prepare_payload();
        beast::get_lowest_layer(stream_).expires_after(server_.bodyTimeout());
        // TLS sends an answer as one write per 16 KB record; held back until the answer is
        // whole, they leave as full segments, and the client is woken once, not per record.
        if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) Cork(true);
        http::async_write(
            stream_, response_,
            [self = this->shared_from_this(), keepAlive, drain](beast::error_code ec, std::size_t) {
                if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) self->Cork(false);
                self->LogRequest();
                if (ec) return self->CloseNow();
                if (keepAlive) return self->ReadHeader();
                self->CloseAfterSend(drain);
            });
    }

    // Plain HTTP: the header through Beast, then the body straight from the cache's in-memory
    // file to the socket, as a static file server would, without copying it through us.
    void SendFile(Response response, unsigned version, bool keepAlive) {
        status_ = response.status;
        head_ = {};
        head_.version(version);
        head_.result(static_cast<unsigned>(response.status));
        head_.set(http::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) head_.set(name, value);
        // Set by hand because head_ has an empty body, from which Beast could not work out the
        // length that sendfile() will add.
        head_.set(http::field::content_length, std::to_string(response.sharedBody->size()));
        head_.keep_alive(keepAlive);
        // Held until EndFile(), so that what it keeps alive lasts as long as fileFd_ is in use.
        fileKeep_ = std::move(response.bodyFdKeep);
        fileFd_ = response.bodyFd;
        fileSize_ = response.sharedBody->size();
        fileOffset_ = 0;
        beast::get_lowest_layer(stream_).expires_after(server_.bodyTimeout());
        // The socket wait below is not covered by the stream's deadline; this timer is.
        fileTimer_.expires_after(server_.bodyTimeout());
        // On expiry the socket is closed, which makes a pending write or wait fail and so leads to
        // EndFile(). The callback holds the session until then, or until EndFile() cancels the
        // timer.
        fileTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) self->CloseNow();
        });
        // Header and body leave together, as one segment, and wake the client once.
        Cork(true);
        http::async_write(stream_, head_,
                          [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                              if (ec) return self->EndFile(false, false);
                              self->SendFileRest(keepAlive);
                          });
    }

    void SendFileRest(bool keepAlive) {
        beast::error_code ec;
        // On a blocking socket sendfile() would stall every connection of this thread when the
        // client reads slowly; non-blocking, it returns EAGAIN instead.
        if (!Socket().native_non_blocking()) Socket().native_non_blocking(true, ec);
        while (!ec && fileOffset_ < fileSize_) {
            off_t offset = static_cast<off_t>(fileOffset_);
            // May send less than asked. If 40000 of 100000 bytes go out, offset becomes 40000 and
            // the next round asks for the remaining 60000. After a wait for the socket, the same
            // fileOffset_ resumes the file.
            ssize_t sent = ::sendfile(Socket().native_handle(), fileFd_, &offset, fileSize_ - fileOffset_);
            if (sent > 0) {
                fileOffset_ = static_cast<std::size_t>(offset);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                Socket().async_wait(tcp::socket::wait_write,
                                    [self = this->shared_from_this(), keepAlive](beast::error_code e) {
                                        if (e) return self->EndFile(false, false);
                                        self->SendFileRest(keepAlive);
                                    });
                return;
            } else {
                // A return of 0 also lands here: the file ended before fileSize_, and trying again
                // would loop forever without reaching the promised length.
                return EndFile(false, false);
            }
        }
        EndFile(!ec, keepAlive);
    }

    // Each SendFile() ends here, whether sent or failed. Uncorking comes first so that a last
    // partial segment leaves now, before the connection is reused or closed.
    void EndFile(bool ok, bool keepAlive) {
        Cork(false);
        fileTimer_.cancel();
        fileKeep_.reset();
        fileFd_ = -1;
        LogRequest();
        if (!ok) return CloseNow();
        if (keepAlive) return ReadHeader();
        CloseAfterSend(false);
    }

    // A file's range, read and written a chunk at a time, over plain HTTP or TLS alike.
    void SendStream(Response response, unsigned version, bool keepAlive) {
        status_ = response.status;
        head_ = {};
        head_.version(version);
        head_.result(static_cast<unsigned>(response.status));
        head_.set(http::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) head_.set(name, value);
        head_.set(http::field::content_length, std::to_string(response.streamLength));
        head_.keep_alive(keepAlive);
        streamKeep_ = std::move(response.streamKeep);
        streamFd_ = response.streamFd;
        streamAt_ = response.streamOffset;
        streamLeft_ = response.headOnly ? 0 : response.streamLength;
        streamSent_ = 0;
        onStreamed_ = std::move(response.onStreamed);
        if (streamLeft_ && streamChunk_.empty()) streamChunk_.resize(64 * 1024);
        beast::get_lowest_layer(stream_).expires_after(server_.bodyTimeout());
        http::async_write(stream_, head_,
                          [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                              if (ec) return self->EndStream(false, false);
                              self->StreamNext(keepAlive);
                          });
    }

    void StreamNext(bool keepAlive) {
        if (streamLeft_ == 0) return EndStream(true, keepAlive);
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(streamLeft_, streamChunk_.size()));
        ssize_t got = ::pread(streamFd_, streamChunk_.data(), want, static_cast<off_t>(streamAt_));
        if (got <= 0) return EndStream(false, false);  // the file shrank under us: the answer is cut
        streamAt_ += static_cast<std::uint64_t>(got);
        streamLeft_ -= static_cast<std::uint64_t>(got);
        beast::get_lowest_layer(stream_).expires_after(server_.bodyTimeout());
        net::async_write(stream_, net::buffer(streamChunk_.data(), static_cast<std::size_t>(got)),
                         [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t n) {
                             self->streamSent_ += n;
                             if (ec) return self->EndStream(false, false);
                             self->StreamNext(keepAlive);
                         });
    }

    void EndStream(bool ok, bool keepAlive) {
        if (onStreamed_) onStreamed_(streamSent_);
        onStreamed_ = nullptr;
        streamKeep_.reset();
        streamFd_ = -1;
        LogRequest();
        if (!ok) return CloseNow();
        if (keepAlive) return ReadHeader();
        CloseAfterSend(false);
    }

    void Cork(bool on) {
        int value = on ? 1 : 0;
        ::setsockopt(Socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
    }

    void LogRequest() {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        server_.metrics().CountRequest(endpoint_, status_, ms / 1000.0);
        // Cuts the milliseconds to three decimals: 12.34567 becomes 12345 and then 12.345. The
        // metrics above get unrounded seconds.
        LogRequestLine(method_, LoggedPath(), status_,
                       static_cast<double>(static_cast<long long>(ms * 1000)) / 1000.0);
    }

    std::string LoggedPath() const {
        return path_.size() > kLoggedPathLimit ? path_.substr(0, kLoggedPathLimit) : path_;
    }

    void CloseAfterSend(bool drain) {
        beast::error_code ec;
        // Ends our side only, so the client sees the answer is complete. Closing outright with
        // unread input would make TCP send a reset, which can destroy the answer before the client
        // has read it.
        Socket().shutdown(tcp::socket::shutdown_send, ec);
        if (!drain || ec) return CloseNow();
        drained_ = 0;
        beast::get_lowest_layer(stream_).expires_after(kDrainTimeout);
        Drain();
    }

    void Drain() {
        beast::get_lowest_layer(stream_).async_read_some(
            net::buffer(drainBuffer_),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                self->drained_ += n;
                // The deadline set in CloseAfterSend() is not renewed per read, so it bounds the
                // drain as a whole; this limit bounds its bytes.
                if (ec || self->drained_ > kDrainLimit) return self->CloseNow();
                self->Drain();
            });
    }

    // May run more than once, since errors on an already closed socket are ignored. Closing aborts
    // pending operations, and their callbacks release the last references to the session.
    void CloseNow() {
        beast::error_code ec;
        Socket().shutdown(tcp::socket::shutdown_both, ec);
        Socket().close(ec);
    }

    HttpServer::Impl& server_;
    std::string client_;
    Stream stream_;
    beast::flat_buffer buffer_{detail::kReadBufferLimit};
    std::optional<detail::RequestParser> parser_;
    http::response<http::empty_body> continue_;
    http::response<http::span_body<const char>> response_;
    http::response<http::empty_body> head_;
    std::shared_ptr<const void> streamKeep_;
    int streamFd_ = -1;
    std::uint64_t streamAt_ = 0, streamLeft_ = 0, streamSent_ = 0;
    std::vector<char> streamChunk_;
    std::function<void(std::uint64_t)> onStreamed_;
    net::steady_timer fileTimer_{stream_.get_executor()};
    std::shared_ptr<const void> fileKeep_;
    int fileFd_ = -1;
    std::size_t fileSize_ = 0, fileOffset_ = 0;
    std::shared_ptr<const std::string> sharedBody_;
    std::string ownBody_;
    std::array<char, 16 * 1024> drainBuffer_;
    std::size_t drained_ = 0;
    std::string method_, path_, endpoint_ = "other";
    int status_ = 0;
    Clock::time_point started_ = Clock::now();
    bool idle_ = false;
    bool closing_ = false;
};

}  // namespace

void HttpServer::Impl::Accept() {
    // Connections take turns: with three contexts they go to 0, 1, 2 and then 0 again. The
    // callback itself runs on the acceptor's thread, which is why nextContext_ needs no lock and
    // why Start() has to hop to the session's thread.
    net::io_context& next = *iocs_[nextContext_++ % iocs_.size()];
    acceptor_.async_accept(next.get_executor(), [this](beast::error_code ec, tcp::socket socket) {
        // The second test catches an accept that succeeded just before Stop() closed the acceptor;
        // its socket is closed as it goes out of scope.
        if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            beast::error_code ignored;
            // Over the cap the connection is closed at once: the slots and descriptors stay for
            // the clients already being served.
            if (connections_.load() >= config_.maxConnections) {
                metrics_.CountRefusedConnection();
                limitLog_.Note("over max_connections " + std::to_string(config_.maxConnections));
                socket.close(ignored);
                return Accept();
            }
            // The test above and this step cannot race past the cap: accept callbacks run one at a
            // time, and other threads only lower the count.
            connections_.fetch_add(1);
            metrics_.ConnectionOpened();
            // Small answers go out at once instead of waiting on the peer's delayed ACK.
            socket.set_option(tcp::no_delay(true), ignored);
            std::string client = socket.remote_endpoint(ignored).address().to_string();
            if (tls_) {
                std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(client),
                                                                                std::move(socket), *tls_)
                    ->Start();
            } else {
                std::make_shared<Session<beast::tcp_stream>>(*this, std::move(client), std::move(socket))
                    ->Start();
            }
            return Accept();
        }
        // Out of descriptors or a similar passing failure: wait a little instead of spinning.
        acceptLog_.Note(ec.message());
        // A member rather than a local, so that it outlives this callback and Stop() can cancel
        // the wait.
        acceptRetry_.emplace(acceptor_.get_executor(), std::chrono::milliseconds(100));
        acceptRetry_->async_wait([this](beast::error_code e) {
            if (!e && acceptor_.is_open()) Accept();
        });
    });
}

HttpServer::HttpServer(const ServerConfig& config, const Router& router, Metrics& metrics)
    : impl_(std::make_unique<Impl>(config, router, metrics)) {}
HttpServer::~HttpServer() = default;
void HttpServer::Bind() {
    impl_->Bind();
}
std::string HttpServer::Address() const {
    return impl_->Bound().address().to_string();
}
std::uint16_t HttpServer::Port() const {
    return impl_->Bound().port();
}
void HttpServer::Run() {
    impl_->Run();
}
void HttpServer::Stop() {
    impl_->Stop();
}
ClientRateLimiter& HttpServer::RateLimiter() {
    return impl_->limiter();
}

}  // namespace kavrel::server
