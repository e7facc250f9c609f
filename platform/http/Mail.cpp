#include "platform/http/Mail.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "platform/core/Config.hpp"

namespace kavrel {

namespace {

struct Upload {
    std::string data;
    size_t pos = 0;
};

size_t ReadUpload(char* out, size_t size, size_t n, void* user) {
    auto* up = static_cast<Upload*>(user);
    size_t len = std::min(size * n, up->data.size() - up->pos);
    std::copy_n(up->data.data() + up->pos, len, out);
    up->pos += len;
    return len;
}

// Header values come from settings; a line break in one must not start another header.
std::string OneLine(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
    return s;
}

std::string Message(const MailMessage& m) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    std::string out = std::string("Date: ") + date + "\r\nFrom: <" + OneLine(m.from) + ">\r\nTo: <" +
                      OneLine(m.to) + ">\r\nSubject: " + OneLine(m.subject) +
                      "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n";
    for (char c : m.body) {
        if (c == '\r') continue;
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out + "\r\n";
}

std::string Send(const MailMessage& m, const std::string& caFile) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (m.serverUrl.rfind("smtp://", 0) != 0 && m.serverUrl.rfind("smtps://", 0) != 0)
        return "the mail server must be an smtp:// or smtps:// address";
    CURL* curl = curl_easy_init();
    if (!curl) return "cannot start a mail transfer";
    Upload up{Message(m)};
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + OneLine(m.to) + ">").c_str());
    std::string from = "<" + OneLine(m.from) + ">";
    curl_easy_setopt(curl, CURLOPT_URL, m.serverUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS or nothing: neither the password nor the player's text crosses in the clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    if (!m.password.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return {};
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
}

}  // namespace

std::future<std::string> SendMail(MailMessage message) {
    std::string caFile = Config::Get("ca_file");
    return std::async(std::launch::async, [m = std::move(message), caFile] { return Send(m, caFile); });
}

}  // namespace kavrel
