#pragma once
// A running `kavrel` whose console is talked to line by line, so several processes can play
// one room together: send a command to each, then read the answers while they all step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestEngine.hpp"

namespace kavrel::test {

class NetProcess {
  public:
    NetProcess(const std::vector<std::string>& argv, const std::string& errFile) : errFile_(errFile) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, 2);
            close(in[1]);
            close(out[0]);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~NetProcess() {
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    NetProcess(const NetProcess&) = delete;
    NetProcess& operator=(const NetProcess&) = delete;

    void Send(const std::string& line) {
        if (std::getenv("KAVREL_TEST_ECHO"))
            std::fprintf(stderr, "%.3f %s <- %s\n", Now(), errFile_.c_str(), line.c_str());
        std::string l = line + "\n";
        if (toChild_ >= 0 && write(toChild_, l.data(), l.size()) < 0) {
        }
    }
    // The next answer line, or "timeout" after `seconds`.
    std::string Answer(double seconds = 40) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                if (std::getenv("KAVREL_TEST_ECHO"))
                    std::fprintf(stderr, "%.3f %s -> %s\n", Now(), errFile_.c_str(), l.c_str());
                return l;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "timeout";
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char b[4096];
            ssize_t n = read(fromChild_, b, sizeof b);
            if (n <= 0) return "closed";
            buf_.append(b, static_cast<size_t>(n));
        }
    }
    std::string Ask(const std::string& line, double seconds = 40) {
        Send(line);
        return Answer(seconds);
    }
    // A `ui` dump: several lines, read up to a marker echoed after it.
    std::string Ui(const std::string& name) {
        Send("ui " + name);
        Send("echo --end--");
        std::string all;
        for (int i = 0; i < 200; ++i) {
            std::string l = Answer();
            if (l == "--end--" || l == "timeout" || l == "closed") break;
            all += l + "\n";
        }
        return all;
    }
    void Signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    // The exit code, or -1 when it did not end within `seconds`.
    int Wait(double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(20000);
        }
        return -1;
    }
    std::string Log() const {
        std::ifstream f(errFile_);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

  private:
    static double Now() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    bool reaped_ = false;
    std::string buf_;
    std::string errFile_;
};

// A loopback port nothing listens on just now (UDP, as the game and the discovery use).
inline int FreeUdpPort() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// A room of real processes: the folder they keep their stores and logs in, the loopback ports
// they share, and each one's command line on them. The folder stays when a test failed.
class RoomProcessTest : public ::testing::Test {
  protected:
    explicit RoomProcessTest(std::string tag) : tag_(std::move(tag)) {}
    void SetUp() override {
        dir = MakeTempDir(tag_);
        gamePort = FreeUdpPort();
        discoveryPort = FreeUdpPort();
    }
    void RemoveDirUnlessFailed() {
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    std::vector<std::string> Args(const std::string& name, std::vector<std::string> extra = {},
                                  int timeoutMs = 2500) const {
        std::vector<std::string> a = {
            KAVREL_BINARY_DIR "/kavrel", "--headless", "--data-dir", dir + "/" + name, "--set", "network=off",
            // Discovery asks only loopback; nothing leaves the machine.
            "--set", "net_discovery_broadcast=127.0.0.1", "--set",
            "net_discovery_port=" + std::to_string(discoveryPort), "--set",
            "net_port=" + std::to_string(gamePort), "--set", "net_timeout_ms=" + std::to_string(timeoutMs)};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    std::string dir;
    int gamePort = 0, discoveryPort = 0;

  private:
    std::string tag_;
};

}  // namespace kavrel::test
