#pragma once

// Starts a real kavrel-server on loopback over TLS and talks to it with libcurl.

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrel::test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so Log() can go into an error message
// even when no log was made.
inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives two digits per byte, so RandomHex(16) is 32 characters long. The generator is seeded once
// and later calls continue its sequence.
inline std::string RandomHex(std::size_t bytes) {
    static std::mt19937_64 rng(std::random_device{}());
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes * 2; ++i) out.push_back(digits[rng() % 16]);
    return out;
}

// A fresh folder under the system temp dir, removed at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kavrel-server-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so path_ can only be taken from
        // the buffer afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A test CA and a server certificate for 127.0.0.1 and localhost, made once per test program.
struct TestCerts {
    fs::path ca, cert, key;

    static const TestCerts& Get() {
        // The folder has to exist before the certificates are made in it. Both live until the
        // program exits, so the returned paths stay valid. If Make throws, the next call tries
        // again.
        static TempDir dir;
        static TestCerts certs = Make(dir.path());
        return certs;
    }

  private:
    static TestCerts Make(const fs::path& dir) {
        TestCerts c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
        WriteText(dir / "ext.cnf",
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n");
        std::string d = dir.string();
        // Joined by &&, so the first failure ends the chain: a self-signed CA, then the server key
        // with its signing request, then the signature. -nodes leaves the keys without a
        // passphrase, so nothing prompts for one.
        std::string cmd = "cd '" + d +
                          "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                          " -keyout ca.key -out ca.pem -days 2 -subj /CN=kavrel-test-ca"
                          " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                          " -keyout server.key -out server.csr -subj /CN=127.0.0.1"
                          " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                          " -out server.pem -days 2 -extfile ext.cnf";
        cmd += " >'" + d + "/openssl.log' 2>&1";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("openssl failed: " + ReadText(dir / "openssl.log"));
        return c;
    }
};

// An HTTP error such as 404 is still an answer: it sets status and leaves error empty. When no
// response arrives, status stays 0 and error holds curl's text.
struct Reply {
    long status = 0;
    std::string body;
    std::string error;  // transport failure, empty when an answer came
};

struct Field {
    std::string name;
    std::string value;
    bool file = false;  // sent like the game's "data" field: file name and content type
};

// One client connection (curl keeps it alive between calls), verifying the server against the
// test CA.
class Client {
  public:
    Client(std::string baseUrl, std::string caFile) : base_(std::move(baseUrl)), ca_(std::move(caFile)) {
        // The global set-up has to come before the first easy handle. The local static runs it
        // once, however many clients are made.
        static bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
        (void)initialised;
        curl_ = curl_easy_init();
    }
    ~Client() { curl_easy_cleanup(curl_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // `headers` adds request headers, e.g. "Expect: 100-continue" or "Transfer-Encoding: chunked".
    Reply Post(const std::string& path, const std::vector<Field>& fields,
               const std::vector<std::string>& headers = {}) {
        curl_mime* mime = curl_mime_init(curl_);
        for (const auto& f : fields) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, f.name.c_str());
            curl_mime_data(part, f.value.data(), f.value.size());
            if (f.file) {
                curl_mime_filename(part, "data.dat");
                curl_mime_type(part, "multipart/form-data");
            }
        }
        // Prepare resets the handle, so the options of this request have to be set after it.
        Prepare(path);
        curl_easy_setopt(curl_, CURLOPT_MIMEPOST, mime);
        curl_slist* list = nullptr;
        for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
        // A server that never answers "100 Continue" makes the request run into its time-out.
        curl_easy_setopt(curl_, CURLOPT_EXPECT_100_TIMEOUT_MS, 60000L);
        Reply r = Perform();
        // The handle still points at the form and the header list, so both are detached before
        // they are freed.
        curl_easy_setopt(curl_, CURLOPT_MIMEPOST, nullptr);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(list);
        curl_mime_free(mime);
        return r;
    }

    Reply PostRaw(const std::string& path, const std::string& body, const std::string& contentType,
                  const std::vector<std::string>& extraHeaders = {}) {
        Prepare(path);
        curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
        for (const auto& h : extraHeaders) headers = curl_slist_append(headers, h.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        Reply r = Perform();
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return r;
    }

    Reply Get(const std::string& path, const std::vector<std::string>& extraHeaders = {}) {
        Prepare(path);
        curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        curl_slist* headers = nullptr;
        for (const auto& h : extraHeaders) headers = curl_slist_append(headers, h.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        Reply r = Perform();
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return r;
    }

  private:
    // curl may call this several times for one answer, so the pieces are appended. Returning
    // another number than was offered would abort the transfer.
    static size_t Collect(char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    }

    void Prepare(const std::string& path) {
        // The reset clears the previous request's options but keeps open connections, so calls on
        // one Client can reuse them.
        curl_easy_reset(curl_);
        url_ = base_ + path;
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_.c_str());
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
        // Covers the whole request. Its 20 seconds end before the 60 second wait for 100 Continue
        // set in Post, so a missing interim answer becomes a time-out error.
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
    }

    Reply Perform() {
        Reply r;
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &r.body);
        CURLcode rc = curl_easy_perform(curl_);
        if (rc != CURLE_OK) r.error = curl_easy_strerror(rc);
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &r.status);
        return r;
    }

    CURL* curl_;
    std::string base_, ca_, url_;
};

// How the child process is started, beyond its settings.
struct ChildSetup {
    std::optional<mode_t> umask;  // e.g. 0, to show files are private whatever the umask
    off_t fileSizeLimit = 0;      // RLIMIT_FSIZE in bytes (a disk that fills up); 0: none
    int cpus = 0;                 // run on the first N CPUs only; 0: as we run
};

// A kavrel-server child process with its own working folder; stopped with SIGTERM.
class ServerProcess {
  public:
    // `env` adds to (or overrides) the KAVREL_SERVER_* settings the harness gives: TLS with the
    // test certificate, a random API key, port 0, SQLite in the working folder. An empty value
    // removes a setting (no TLS_CERT and TLS_KEY: plain HTTP).
    explicit ServerProcess(std::map<std::string, std::string> env = {}, ChildSetup setup = {})
        : setup_(setup) {
        const TestCerts& certs = TestCerts::Get();
        apiKey_ = "test-key-" + RandomHex(16);
        workDir_ = dir_.path() / "run";
        fs::create_directories(workDir_);
        std::map<std::string, std::string> settings = {
            {"KAVREL_SERVER_LISTEN", "127.0.0.1"},
            {"KAVREL_SERVER_PORT", "0"},
            {"KAVREL_SERVER_TLS_CERT", certs.cert.string()},
            {"KAVREL_SERVER_TLS_KEY", certs.key.string()},
            {"KAVREL_SERVER_API_KEY", apiKey_},
            {"KAVREL_SERVER_DB", (workDir_ / "saves.db").string()},
            {"KAVREL_SERVER_THREADS", "4"},
            // One test client is one address; the tests of the limit set their own.
            {"KAVREL_SERVER_RATE_LIMIT", "0"},
        };
        // Overrides are merged before empty values are dropped, so an empty override removes a
        // default. An empty KAVREL_SERVER_TLS_CERT is erased here, and tls_ then becomes false.
        for (auto& [k, v] : env) settings[k] = v;
        for (auto it = settings.begin(); it != settings.end();)
            it = it->second.empty() ? settings.erase(it) : std::next(it);
        // Follows a key given by the test. If the setting was removed, apiKey_ keeps the random
        // key, which the server was not given.
        if (settings.count("KAVREL_SERVER_API_KEY")) apiKey_ = settings["KAVREL_SERVER_API_KEY"];
        tls_ = settings.count("KAVREL_SERVER_TLS_CERT") > 0;
        Start(settings);
    }

    // This body runs before the members are destroyed, so the child is stopped before dir_ removes
    // its folder.
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // SIGTERM, then the exit status (-1 when it had to be killed).
    int Stop() {
        // A second call, such as the destructor's after an explicit Stop, returns the stored
        // status and sends no signal.
        if (pid_ <= 0) return exitStatus_;
        kill(pid_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return exitStatus_ = -1;
            }
            usleep(10 * 1000);
        }
        pid_ = -1;
        // A child ended by a signal has no exit code, so it gives -1 too, as a forced kill does.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }

    std::string BaseUrl() const {
        return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::unique_ptr<Client> NewClient() const {
        return std::make_unique<Client>(BaseUrl(), TestCerts::Get().ca.string());
    }
    const std::string& apiKey() const { return apiKey_; }
    const fs::path& root() const { return dir_.path(); }
    const fs::path& workDir() const { return workDir_; }
    std::string Log() const { return ReadText(dir_.path() / "server.log"); }

  private:
    void Start(const std::map<std::string, std::string>& settings) {
        std::string binary = KAVREL_BINARY_DIR "/server/kavrel-server";
        std::vector<std::string> envStrings;
        // Inherited server settings are dropped, so only the map configures the child. rfind at
        // position 0 tests for a prefix.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("KAVREL_SERVER_", 0) != 0) envStrings.emplace_back(*e);
        for (auto& [k, v] : settings) envStrings.push_back(k + "=" + v);
        std::vector<char*> envp;
        // These pointers go into envStrings, which must not change from here until execve.
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string logPath = (dir_.path() / "server.log").string();
        std::string work = workDir_.string();

        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Stdout is the pipe that brings the port to the parent. Stderr goes to a file, which
            // nobody has to drain.
            dup2(out[1], STDOUT_FILENO);
            int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            if (chdir(work.c_str()) != 0) _exit(126);
            if (setup_.umask) umask(*setup_.umask);
            if (setup_.fileSizeLimit > 0) {
                // Writes past the limit fail with EFBIG, as on a full disk, instead of killing us.
                signal(SIGXFSZ, SIG_IGN);
                rlimit lim{static_cast<rlim_t>(setup_.fileSizeLimit),
                           static_cast<rlim_t>(setup_.fileSizeLimit)};
                // The limit and the ignored signal both survive execve. The limit counts for each
                // file separately, including the log on stderr.
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            if (setup_.cpus > 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int i = 0; i < setup_.cpus; ++i) CPU_SET(i, &set);
                sched_setaffinity(0, sizeof set, &set);
            }
            char* argv[] = {binary.data(), nullptr};
            execve(binary.c_str(), argv, envp.data());
            _exit(127);
        }
        // If the parent kept this write end open, read would not report end of file when the child
        // dies early.
        close(out[1]);

        // The first stdout line is "listening 127.0.0.1:PORT".
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The line may arrive in pieces, so they are joined until a newline comes. Each poll gets
        // only what is left of the 15 seconds.
        while (line.find('\n') == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        std::size_t colon = line.rfind(':');
        if (line.rfind("listening 127.0.0.1:", 0) != 0 || colon == std::string::npos) {
            // The constructor is about to fail, so the destructor will not run; the child has to
            // be stopped and reaped here.
            exitStatus_ = Stop();
            throw std::runtime_error("kavrel-server did not start: " + line + " / " + Log());
        }
        port_ = std::stoi(line.substr(colon + 1));
    }

    ChildSetup setup_;
    bool tls_ = true;
    TempDir dir_;
    fs::path workDir_;
    std::string apiKey_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitStatus_ = -1;
};

}  // namespace kavrel::test
