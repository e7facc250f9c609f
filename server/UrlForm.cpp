#include "server/UrlForm.hpp"

namespace kavrel::server {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(const std::string& in, std::size_t begin, std::size_t end, std::string& out) {
    out.clear();
    for (std::size_t i = begin; i < end; ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= end) return false;
            int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

}  // namespace

const std::string* UrlForm::Find(const std::string& name) const {
    for (const auto& [k, v] : fields)
        if (k == name) return &v;
    return nullptr;
}

std::optional<UrlForm> ParseUrlForm(const std::string& body, std::string& error) {
    UrlForm form;
    std::size_t pos = 0;
    while (pos <= body.size()) {
        std::size_t end = body.find('&', pos);
        if (end == std::string::npos) end = body.size();
        if (end > pos) {
            std::size_t eq = body.find('=', pos);
            if (eq == std::string::npos || eq > end) eq = end;
            std::string name, value;
            if (!Decode(body, pos, eq, name) || (eq < end && !Decode(body, eq + 1, end, value))) {
                error = "bad %-escape in the form";
                return std::nullopt;
            }
            if (form.Find(name)) {
                error = "repeated field " + name;
                return std::nullopt;
            }
            form.fields.emplace_back(std::move(name), std::move(value));
        }
        pos = end + 1;
    }
    return form;
}

std::optional<UrlForm> RequestForm(const Request& request, std::string& error) {
    const std::string* contentType = request.Header("content-type");
    if (!contentType || contentType->rfind("application/x-www-form-urlencoded", 0) != 0) {
        error = "expected an application/x-www-form-urlencoded body";
        return std::nullopt;
    }
    return ParseUrlForm(request.body, error);
}

}  // namespace kavrel::server
