#pragma once

// A real SMTP server on loopback for the support-mail tests: Debian's aiosmtpd, STARTTLS with the
// test certificate and required before any mail, writing every message it takes (its envelope
// recipients and its text) to a file.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/server/ServerHarness.hpp"

namespace kavrel::test {

class SmtpServer {
  public:
    SmtpServer() {
        const TestCerts& certs = TestCerts::Get();
        script_ = dir_.path() / "smtp.py";
        inbox_ = dir_.path() / "inbox.txt";
        WriteText(script_, R"(import asyncio, ssl, sys, socket
from aiosmtpd.controller import Controller
class Keep:
    async def handle_DATA(self, server, session, envelope):
        with open(sys.argv[3], 'a') as f:
            f.write('MAIL FROM ' + envelope.mail_from + '\n')
            for r in envelope.rcpt_tos:
                f.write('RCPT TO ' + r + '\n')
            f.write(envelope.content.decode('utf-8', 'replace') + '\n.\n')
        return '250 OK'
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s = socket.socket(); s.bind(('127.0.0.1', 0)); port = s.getsockname()[1]; s.close()
c = Controller(Keep(), hostname='127.0.0.1', port=port, tls_context=ctx, require_starttls=True)
c.start()
print(port, flush=True)
import time
while True: time.sleep(3600)
)");
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::string s = script_.string(), c = certs.cert.string(), k = certs.key.string(),
                        i = inbox_.string();
            execl("/usr/bin/python3", "python3", s.c_str(), c.c_str(), k.c_str(), i.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char ch;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline && read(out[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        close(out[0]);
        if (line.empty())
            throw std::runtime_error("aiosmtpd did not start (apt-get install python3-aiosmtpd)");
        port_ = std::stoi(line);
    }
    ~SmtpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
    std::string Inbox() const { return ReadText(inbox_); }
    // Waits up to `seconds` for a message whose text holds `needle`.
    bool WaitFor(const std::string& needle, double seconds = 10) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Inbox().find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    TempDir dir_;
    fs::path script_, inbox_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace kavrel::test
