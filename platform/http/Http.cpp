// Web requests on libcurl's multi interface, run by one worker thread so that no frame pays
// for name lookups, TLS handshakes, loading the system's certificate authorities or writing a
// download to disk. Once a frame, on the main thread, the engine's frame-end hook copies
// progress into each request and hands over the finished ones; the game only ever reads
// results the main thread owns.
#include "platform/http/Http.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"

namespace kavrel {

namespace fs = std::filesystem;

namespace {

enum class Kind { Get, Form, Multipart, Download };
enum Phase { kRunning, kFinished, kAborted };

constexpr std::size_t kMaxErrorBody = 64 * 1024;  // a failed download's answer kept in memory
// An answer held in memory is bounded: a service gone wrong must not take the phone's memory.
constexpr int kDefaultMaxBody = 4 * 1024 * 1024;

// What the worker learns about a transfer. Only the worker touches it while the transfer runs;
// the main thread reads it once the transfer is handed back.
struct Wire {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string error;
    bool timedOut = false;
    std::string ownError;  // our own reason for stopping, clearer than curl's
    bool ok = false;
};

struct Transfer : AsyncState {
    // What to send: set on the main thread before the transfer starts, read-only after.
    Kind kind = Kind::Get;
    std::string url;
    std::string formBody;
    WebForm form;
    std::vector<std::pair<std::string, std::string>> requestHeaders;
    long connectTimeoutMs = 10000;
    long timeoutMs = 0;
    bool followRedirects = true;
    std::uint64_t maxBody = 0;                              // 0: no bound
    std::string path, tempPath;                             // downloads
    std::function<std::string(const std::string&)> verify;  // downloads: empty answer = keep it
    std::string caFile;

    // The worker's side, alive while running.
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headerList = nullptr;
    std::FILE* file = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    Wire wire;
    // Who settles the transfer: the worker when it finishes, or the main thread when it aborts;
    // whichever moves it out of kRunning first.
    std::atomic<int> phase{0};
    std::atomic<std::uint64_t> received{0};  // read by the main thread each frame
    std::atomic<std::int64_t> length{-1};

    // The main thread's side: the answer (AsyncState::error holds the transport failure).
    bool sent = false;
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool timedOut = false;
};

std::string Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsRedirect(long status) {
    return status >= 300 && status < 400;
}

std::string TooLarge(const Transfer& t) {
    return "The answer is larger than the limit of " + std::to_string(t.maxBody) + " bytes";
}

// --- curl's callbacks, on the worker

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or an interim 100): its headers replace the last ones.
        t.wire.headers.clear();
        t.length = -1;
        auto sp = line.find(' ');
        if (sp != std::string_view::npos)
            t.wire.status = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    if (SameName(name, "Content-Length")) {
        char* end = nullptr;
        long long n = std::strtoll(value.c_str(), &end, 10);
        if (end && *end == '\0' && n >= 0) t.length = n;
        // Refused before a byte of it arrives; a redirect's own body is never kept.
        if (t.maxBody && n >= 0 && static_cast<std::uint64_t>(n) > t.maxBody && !IsRedirect(t.wire.status)) {
            t.wire.ownError = TooLarge(t);
            return 0;
        }
    }
    t.wire.headers.emplace_back(std::move(name), std::move(value));
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t n = size * count;
    t.received += n;
    if (t.maxBody && t.received > t.maxBody) {
        t.wire.ownError = TooLarge(t);
        return 0;
    }
    if (t.kind == Kind::Download && t.wire.status < 400) {
        if (std::fwrite(data, 1, n, t.file) != n) {
            t.wire.ownError = "Cannot write " + t.tempPath + ": " + std::strerror(errno);
            return 0;
        }
        return n;
    }
    if (t.kind == Kind::Download) {
        // An error page is not the file: keep a bounded copy for the caller instead.
        t.wire.body.append(data, std::min(n, kMaxErrorBody - std::min(kMaxErrorBody, t.wire.body.size())));
        return n;
    }
    t.wire.body.append(data, n);
    return n;
}

// The system's authorities stay; the settings' CA file is added to them.
CURLcode AddCaFile(CURL*, void* sslctx, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    BIO* bio = BIO_new_file(t.caFile.c_str(), "r");
    if (!bio) {
        t.wire.ownError = "Cannot read the CA file " + t.caFile;
        return CURLE_SSL_CACERT_BADFILE;
    }
    int read = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, cert);  // a certificate already known is not an error
        X509_free(cert);
        ++read;
    }
    BIO_free(bio);
    ERR_clear_error();
    if (read == 0) {
        t.wire.ownError = "No certificate in the CA file " + t.caFile;
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

class Client {
  public:
    Client() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        // Stop the worker before the TLS library cleans up at exit (handlers run in reverse).
        std::atexit([] { Shared().Shutdown(); });
    }

    static Client& Shared();

    // Main thread.
    void Start(const std::shared_ptr<Transfer>& tp) {
        Transfer& t = *tp;
        if (!Setup(t)) {
            Release(t);
            t.done = true;
            return;
        }
        active_.push_back(tp);
        {
            std::lock_guard lock(mutex_);
            if (!worker_.joinable() && !stopped_) worker_ = std::thread([this] { Work(); });
            toAdd_.push_back(tp);
        }
        curl_multi_wakeup(multi_);
        EnsureHook();
    }

    // Main thread: progress of the running ones, then the finished ones.
    void Poll() {
        if (active_.empty()) return;
        for (auto& t : active_) {
            std::int64_t len = t->length;
            if (len > 0)
                t->progress =
                    std::min(1.0f, static_cast<float>(static_cast<double>(t->received.load()) / len));
        }
        std::vector<std::shared_ptr<Transfer>> finished;
        {
            std::lock_guard lock(mutex_);
            finished.swap(finished_);
        }
        for (auto& t : finished) {
            auto it = std::find(active_.begin(), active_.end(), t);
            if (it == active_.end()) continue;  // aborted meanwhile
            active_.erase(it);
            Complete(*t);
        }
    }

    // Main thread.
    void Abort(const std::shared_ptr<Transfer>& tp) {
        Transfer& t = *tp;
        if (!t.sent || t.done) return;
        int running = kRunning;
        if (!t.phase.compare_exchange_strong(running, kAborted)) return;  // finished: it completes next frame
        std::erase(active_, tp);
        // The worker still holds the file open, so this only drops the name; it frees the space.
        if (t.kind == Kind::Download) RemoveTemp(t);
        t.error = "Request aborted";
        t.done = true;
        {
            std::lock_guard lock(mutex_);
            toAbort_.push_back(tp);
        }
        curl_multi_wakeup(multi_);
    }

  private:
    // Keeps our poll in the live engine's frame; a new engine (a test) gets it again.
    void EnsureHook() {
        if (!Engine::Exists() || !hookAlive_.expired()) return;
        auto token = std::make_shared<int>(0);
        hookAlive_ = token;
        Engine::Get().AddFrameEndHook([token, this] { Poll(); });
    }

    bool Setup(Transfer& t) {
        t.easy = curl_easy_init();
        if (!t.easy) {
            t.error = "Cannot start a web request";
            return false;
        }
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Never from https down to plain http: the body and headers would follow in the clear.
        bool secure = t.url.size() >= 8 && SameName(std::string_view(t.url).substr(0, 8), "https://");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.followRedirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t.connectTimeoutMs);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t.timeoutMs);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        std::string agent = "Kavrel/" + Application::version();
        curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());  // curl copies option strings

        if (!t.caFile.empty()) {
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
            if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, AddCaFile) != CURLE_OK)
                curl_easy_setopt(e, CURLOPT_CAINFO, t.caFile.c_str());  // a backend without the hook
        }

        // Servers that do not answer "100 Continue" would cost every upload a second's wait.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        for (auto& [name, value] : t.requestHeaders)
            t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

        switch (t.kind) {
            case Kind::Get:
                curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
                break;
            case Kind::Form:
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.formBody.size()));
                curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t.formBody.c_str());
                break;
            case Kind::Multipart:
                t.mime = curl_mime_init(e);
                for (auto& p : t.form.parts()) {
                    curl_mimepart* part = curl_mime_addpart(t.mime);
                    curl_mime_name(part, p.name.c_str());
                    curl_mime_data(part, p.value.data(), p.value.size());
                    if (p.isFile) {
                        curl_mime_filename(part, p.fileName.c_str());
                        curl_mime_type(part, p.contentType.c_str());
                    }
                }
                curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
                break;
            case Kind::Download:
                curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
                t.file = std::fopen(t.tempPath.c_str(), "wb");
                if (!t.file) {
                    t.error = "Cannot write " + t.tempPath + ": " + std::strerror(errno);
                    return false;
                }
                break;
        }
        return true;
    }

    // Main thread: the worker is done with the transfer; its answer becomes the request's.
    void Complete(Transfer& t) {
        Wire& w = t.wire;
        t.status = w.status;
        t.body = std::move(w.body);
        t.headers = std::move(w.headers);
        t.timedOut = w.timedOut;
        t.error = w.error;
        if (w.ownError.starts_with("Cannot read the CA file") || w.ownError.starts_with("No certificate in"))
            Log::Error(w.ownError);
        if (w.ok) t.progress = 1.0f;
        t.done = true;
    }

    // --- the worker

    void Work() {
        std::map<CURL*, std::shared_ptr<Transfer>> running;
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> adds, aborts;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                adds.swap(toAdd_);
                aborts.swap(toAbort_);
            }
            for (auto& t : adds) {
                if (CURLMcode mc = curl_multi_add_handle(multi_, t->easy); mc != CURLM_OK) {
                    t->wire.error = curl_multi_strerror(mc);
                    Release(*t);
                    Hand(t);
                    continue;
                }
                running[t->easy] = t;
            }
            for (auto& t : aborts) {
                if (!t->easy || !running.erase(t->easy)) continue;  // finished already
                Release(*t);  // the main thread dropped the file's name: a new download may use it
            }
            int still = 0;
            curl_multi_perform(multi_, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto it = running.find(msg->easy_handle);
                if (it == running.end()) continue;
                auto t = it->second;
                running.erase(it);
                if (Finish(*t, msg->data.result)) Hand(t);
            }
            curl_multi_poll(multi_, nullptr, 0, running.empty() ? 1000 : 100, nullptr);
        }
        for (auto& [easy, t] : running) Release(*t);
    }

    // Settles a transfer curl is done with; false when the main thread aborted it first.
    bool Finish(Transfer& t, CURLcode rc) {
        Wire& w = t.wire;
        long code = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code > 0) w.status = code;
        if (rc != CURLE_OK) {
            w.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
            if (!w.ownError.empty())
                w.error = w.ownError;
            else if (t.errbuf[0])
                w.error = Trim(t.errbuf);
            else
                w.error = curl_easy_strerror(rc);
        }
        w.ok = rc == CURLE_OK && w.status > 0 && w.status < 400;
        int running = kRunning;
        bool ours = t.phase.compare_exchange_strong(running, kFinished);
        Release(t);  // closes a download's file
        if (t.kind != Kind::Download) return ours;
        // Here, not in a frame: replacing a big file frees its space, which takes a while.
        if (!ours) return false;  // aborted: the name is gone already and may be in use again
        std::error_code ec;
        if (w.ok && t.verify) {
            w.error = t.verify(t.tempPath);
            w.ok = w.error.empty();
        }
        if (w.ok) fs::rename(t.tempPath, t.path, ec);
        if (w.ok && ec) {
            w.error = "Cannot move " + t.tempPath + " to " + t.path + ": " + ec.message();
            w.ok = false;
        }
        if (!w.ok) RemoveTemp(t);
        return true;
    }

    void Hand(const std::shared_ptr<Transfer>& t) {
        std::lock_guard lock(mutex_);
        finished_.push_back(t);
    }

    void Shutdown() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = stopped_ = true;
        }
        curl_multi_wakeup(multi_);
        if (worker_.joinable()) worker_.join();
    }

    static void RemoveTemp(Transfer& t) {
        std::error_code ec;
        fs::remove(t.tempPath, ec);
    }

    void Release(Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi_, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.mime) curl_mime_free(t.mime);
        t.mime = nullptr;
        if (t.headerList) curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
        if (t.file) std::fclose(t.file);
        t.file = nullptr;
    }

    CURLM* multi_ = nullptr;
    std::vector<std::shared_ptr<Transfer>> active_;  // main thread: sent, not yet done
    std::weak_ptr<int> hookAlive_;

    std::mutex mutex_;  // guards the three hand-over lists and the worker's start and stop
    std::vector<std::shared_ptr<Transfer>> toAdd_, toAbort_, finished_;
    std::thread worker_;
    bool stopping_ = false, stopped_ = false;
};

// Never destroyed: requests dropped during static destruction still find it.
Client& Client::Shared() {
    static Client* client = new Client;
    return *client;
}

Client& C() {
    return Client::Shared();
}

std::string UrlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

const std::string& NoRequest() {
    static const std::string text = "No request";
    return text;
}

}  // namespace

struct HttpRequest::Control {
    std::shared_ptr<Transfer> t = std::make_shared<Transfer>();
    ~Control() {
        if (t->sent && !t->done) C().Abort(t);
    }
};

// ---------------------------------------------------------------- WebForm

WebForm& WebForm::AddField(std::string name, std::string value) {
    parts_.push_back({std::move(name), std::move(value), false, {}, {}});
    return *this;
}

WebForm& WebForm::AddBinaryData(std::string name, std::string bytes, std::string fileName,
                                std::string contentType) {
    parts_.push_back({std::move(name), std::move(bytes), true, std::move(fileName), std::move(contentType)});
    return *this;
}

// ---------------------------------------------------------------- HttpRequest

namespace {
std::shared_ptr<HttpRequest::Control> Make(Kind kind, std::string url) {
    auto c = std::make_shared<HttpRequest::Control>();
    c->t->kind = kind;
    c->t->url = std::move(url);
    c->t->caFile = Config::Get("ca_file");
    // A download goes to disk; only its error page is kept in memory (bounded apart).
    if (kind != Kind::Download) {
        int max = Config::GetInt("http_max_body_bytes", kDefaultMaxBody);
        c->t->maxBody = static_cast<std::uint64_t>(max > 0 ? max : kDefaultMaxBody);
    }
    return c;
}
}  // namespace

HttpRequest HttpRequest::Get(std::string url) {
    return HttpRequest(Make(Kind::Get, std::move(url)));
}

HttpRequest HttpRequest::PostForm(std::string url, HttpFields fields) {
    auto c = Make(Kind::Form, std::move(url));
    for (auto& [name, value] : fields) {
        if (!c->t->formBody.empty()) c->t->formBody += '&';
        c->t->formBody += UrlEncode(name) + "=" + UrlEncode(value);
    }
    return HttpRequest(std::move(c));
}

HttpRequest HttpRequest::Post(std::string url, WebForm form) {
    auto c = Make(Kind::Multipart, std::move(url));
    c->t->form = std::move(form);
    return HttpRequest(std::move(c));
}

HttpRequest HttpRequest::Download(std::string url, std::string path, std::string tempPath) {
    auto c = Make(Kind::Download, std::move(url));
    c->t->tempPath = tempPath.empty() ? path + ".part" : std::move(tempPath);
    c->t->path = std::move(path);
    return HttpRequest(std::move(c));
}

HttpRequest& HttpRequest::SetHeader(std::string name, std::string value) {
    if (control_ && !control_->t->sent)
        control_->t->requestHeaders.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpRequest& HttpRequest::SetTimeout(float seconds) {
    if (control_ && !control_->t->sent)
        control_->t->timeoutMs = std::max(0L, static_cast<long>(seconds * 1000));
    return *this;
}

HttpRequest& HttpRequest::SetFollowRedirects(bool follow) {
    if (control_ && !control_->t->sent) control_->t->followRedirects = follow;
    return *this;
}

HttpRequest& HttpRequest::SetVerifier(std::function<std::string(const std::string&)> check) {
    if (control_ && !control_->t->sent) control_->t->verify = std::move(check);
    return *this;
}

HttpRequest& HttpRequest::SetMaxBodyBytes(std::uint64_t bytes) {
    if (control_ && !control_->t->sent) control_->t->maxBody = bytes;
    return *this;
}

HttpRequest& HttpRequest::SetConnectTimeout(float seconds) {
    if (control_ && !control_->t->sent)
        control_->t->connectTimeoutMs = std::max(0L, static_cast<long>(seconds * 1000));
    return *this;
}

AsyncOperation HttpRequest::Send() {
    if (!control_) return AsyncOperation{};
    auto& t = control_->t;
    if (!t->sent) {
        t->sent = true;
        C().Start(t);
    }
    return AsyncOperation(t);
}

void HttpRequest::Abort() {
    if (control_) C().Abort(control_->t);
}

bool HttpRequest::timedOut() const {
    return control_ && control_->t->timedOut;
}
bool HttpRequest::isDone() const {
    return !control_ || control_->t->done;
}
float HttpRequest::progress() const {
    return control_ ? control_->t->progress : 0.0f;
}
std::uint64_t HttpRequest::downloadedBytes() const {
    return control_ ? control_->t->received.load() : 0;
}
std::int64_t HttpRequest::contentLength() const {
    return control_ ? control_->t->length.load() : -1;
}
long HttpRequest::status() const {
    return control_ ? control_->t->status : 0;
}

const std::string& HttpRequest::body() const {
    static const std::string empty;
    return control_ ? control_->t->body : empty;
}

const std::string& HttpRequest::error() const {
    return control_ ? control_->t->error : NoRequest();
}

std::string HttpRequest::header(std::string_view name) const {
    if (!control_) return {};
    for (auto& [n, v] : control_->t->headers)
        if (SameName(n, name)) return v;
    return {};
}

const std::vector<std::pair<std::string, std::string>>& HttpRequest::headers() const {
    static const std::vector<std::pair<std::string, std::string>> none;
    return control_ ? control_->t->headers : none;
}

const std::string& HttpRequest::url() const {
    static const std::string empty;
    return control_ ? control_->t->url : empty;
}

}  // namespace kavrel
