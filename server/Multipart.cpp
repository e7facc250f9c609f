/*
 * Splits a multipart/form-data body into named fields, working on the whole body in memory.
 * MultipartBoundary takes the boundary out of the request's content type, and ParseMultipart then
 * walks the body from one delimiter to the next; both read headers through ParseHeaderValue.
 * Malformed input ends in an empty optional, never in a partly filled form, and ParseMultipart
 * also says why in `error`.
 */
#include "server/Multipart.hpp"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace kavrel::server {
namespace {

constexpr std::size_t kMaxPartHeaderBytes = 8 * 1024;

std::string Lower(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 0x7f can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A header value of the form `token *( ";" name "=" ( token / quoted-string ) )`.
struct HeaderValue {
    std::string token;                                        // lower-case
    std::vector<std::pair<std::string, std::string>> params;  // names lower-case
};

std::optional<HeaderValue> ParseHeaderValue(std::string_view s) {
    HeaderValue out;
    std::size_t semi = s.find(';');
    out.token = Lower(Trim(s.substr(0, semi)));
    // A value such as "; name=x" has nothing before the semicolon and is refused.
    if (out.token.empty()) return std::nullopt;
    std::size_t i = semi == std::string_view::npos ? s.size() : semi + 1;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ';')) ++i;
        if (i >= s.size()) break;
        std::size_t eq = s.find('=', i);
        if (eq == std::string_view::npos) return std::nullopt;
        std::string name = Lower(Trim(s.substr(i, eq - i)));
        if (name.empty()) return std::nullopt;
        i = eq + 1;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::string value;
        if (i < s.size() && s[i] == '"') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char c = s[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash makes the next character literal, so "a\"b" yields a"b and the
                // escaped quote does not end the value. It is dropped before any other character
                // too: "a\b" yields ab.
                if (c == '\\' && i < s.size()) c = s[i++];
                value.push_back(c);
            }
            if (!closed) return std::nullopt;
        } else {
            std::size_t end = s.find(';', i);
            if (end == std::string_view::npos) end = s.size();
            value = std::string(Trim(s.substr(i, end - i)));
            i = end;
        }
        out.params.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// The first parameter of that name wins. The pointer is into `v` and lasts only as long as it
// does; `name` must be lower-case to match.
const std::string* Param(const HeaderValue& v, std::string_view name) {
    for (const auto& [k, val] : v.params)
        if (k == name) return &val;
    return nullptr;
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
    auto value = ParseHeaderValue(contentType);
    if (!value || value->token != "multipart/form-data") return std::nullopt;
    const std::string* boundary = Param(*value, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
    // A quoted parameter can carry line breaks, but a delimiter has to fit on one line of the
    // body.
    if (boundary->find_first_of("\r\n") != std::string::npos) return std::nullopt;
    return *boundary;
}

std::optional<MultipartForm> ParseMultipart(std::string_view body, std::string_view boundary,
                                            std::string& error, std::size_t maxParts) {
    const std::string dash = "--" + std::string(boundary);
    // The line break before a boundary belongs to the delimiter, so it is not part of the field's
    // value. Only a boundary at the very start of the body may lack it, which is why that case is
    // tested apart.
    const std::string delimiter = "\r\n" + dash;

    // Anything before the first boundary is a preamble and is ignored.
    std::size_t pos;
    if (body.substr(0, dash.size()) == dash) {
        pos = dash.size();
    } else {
        std::size_t first = body.find(delimiter);
        if (first == std::string_view::npos) {
            error = "multipart body has no boundary";
            return std::nullopt;
        }
        pos = first + delimiter.size();
    }

    MultipartForm form;
    std::size_t count = 0;
    for (;;) {
        // Here `pos` is just past a boundary and at most body.size(), so substr cannot throw. This
        // is the only successful way out: a body cut off before its closing "--" is refused.
        if (body.substr(pos, 2) == "--") return form;  // closing delimiter; the epilogue is ignored
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        if (body.substr(pos, 2) != "\r\n") {
            error = "malformed multipart boundary line";
            return std::nullopt;
        }
        pos += 2;

        std::string_view headerBlock;
        std::size_t contentStart;
        // A blank line straight after the boundary means no headers. The search below would miss
        // it and could run on into the content; such a part is then refused for having no field
        // name.
        if (body.substr(pos, 2) == "\r\n") {
            contentStart = pos + 2;
        } else {
            std::size_t end = body.find("\r\n\r\n", pos);
            if (end == std::string_view::npos || end - pos > kMaxPartHeaderBytes) {
                error = "malformed multipart part headers";
                return std::nullopt;
            }
            headerBlock = body.substr(pos, end - pos);
            contentStart = end + 4;
        }
        // The search starts after the blank line, so an empty value still needs the delimiter's
        // own line break: "\r\n\r\n\r\n--b" gives an empty string.
        std::size_t next = body.find(delimiter, contentStart);
        if (next == std::string_view::npos) {
            error = "multipart body is not terminated";
            return std::nullopt;
        }
        // Checked before the part is copied; with the default of 32, the 33rd part fails.
        if (++count > maxParts) {
            error = "too many multipart parts";
            return std::nullopt;
        }

        FormPart part;
        std::string name;
        bool haveDisposition = false;
        while (!headerBlock.empty()) {
            std::size_t eol = headerBlock.find("\r\n");
            std::string_view line = headerBlock.substr(0, eol);
            // The last header line has no line break left, as the block was cut just before the
            // blank line, so npos ends the loop.
            headerBlock = eol == std::string_view::npos ? std::string_view{} : headerBlock.substr(eol + 2);
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                error = "malformed multipart part header";
                return std::nullopt;
            }
            std::string headerName = Lower(Trim(line.substr(0, colon)));
            std::string_view headerValue = Trim(line.substr(colon + 1));
            if (headerName == "content-disposition") {
                auto v = ParseHeaderValue(headerValue);
                if (!v || v->token != "form-data") {
                    error = "multipart part is not form-data";
                    return std::nullopt;
                }
                if (const std::string* n = Param(*v, "name")) name = *n;
                // The presence of the parameter marks a file, not its content: filename="" still
                // sets isFile.
                if (const std::string* f = Param(*v, "filename")) {
                    part.fileName = *f;
                    part.isFile = true;
                }
                haveDisposition = true;
            } else if (headerName == "content-type") {
                part.contentType = std::string(headerValue);
            }
        }
        if (!haveDisposition || name.empty()) {
            error = "multipart part has no field name";
            return std::nullopt;
        }
        // Copied, so the form does not depend on `body` staying alive.
        part.value = std::string(body.substr(contentStart, next - contentStart));
        // emplace leaves the map unchanged when the name is already there. `name` is passed
        // without a move because the error message still needs it.
        if (!form.parts.emplace(name, std::move(part)).second) {
            error = "field \"" + name + "\" is repeated";
            return std::nullopt;
        }
        pos = next + delimiter.size();
    }
}

}  // namespace kavrel::server
