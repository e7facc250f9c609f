#include "server/Smtp.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

namespace kavrel::server {
namespace {

struct Upload {
    std::string data;
    std::size_t pos = 0;
};

std::size_t ReadUpload(char* out, std::size_t size, std::size_t n, void* user) {
    auto* up = static_cast<Upload*>(user);
    std::size_t len = std::min(size * n, up->data.size() - up->pos);
    std::copy_n(up->data.data() + up->pos, len, out);
    up->pos += len;
    return len;
}

// Lines end in CRLF on the wire.
std::string Crlf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            out += "\r\n";
            continue;
        }
        out += c;
    }
    return out;
}

std::string DateHeader() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
    if (address.empty() || address.size() > 254) return false;
    if (std::count(address.begin(), address.end(), '@') != 1) return false;
    if (address.front() == '@' || address.back() == '@') return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"') return false;
    return true;
}

std::string SendSupportMail(const ServerConfig& config, const MailMessage& message) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return "cannot start a mail transfer";
    Upload up;
    up.data = "Date: " + DateHeader() + "\r\nFrom: <" + config.mailFrom + ">\r\nTo: <" +
              config.supportMailbox + ">\r\n";
    if (IsPlainMailAddress(message.replyTo)) up.data += "Reply-To: <" + message.replyTo + ">\r\n";
    up.data += "Subject: " + message.subject +
               "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n\r\n" +
               Crlf(message.body) + "\r\n";

    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + config.supportMailbox + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, config.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS or nothing: the player's text never crosses the network in the clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!config.smtpCaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, config.smtpCaFile.c_str());
    if (!config.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, config.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config.smtpPassword.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + config.mailFrom + ">").c_str());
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

}  // namespace kavrel::server
