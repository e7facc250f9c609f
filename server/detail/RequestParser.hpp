#pragma once

#include <cstddef>
#include <string_view>

#include "server/detail/Beast.hpp"

namespace kavrel::server::detail {

// The whole request header, and separately a chunked body's trailer, may take this many bytes.
constexpr std::size_t kHeaderLimit = 16 * 1024;
// A connection's read buffer. The parser takes body bytes as they come, so only a header or a
// trailer waits in it whole; a trailer that never ends runs into this bound (answered 431).
constexpr std::size_t kReadBufferLimit = kHeaderLimit + 128 * 1024;

// Beast's request parser, except that a trailer is held to the header's limit. Beast counts
// only the header against that limit and stores each trailer field as it comes, throwing on a
// field too long for its table; here such a trailer ends the parse with header_limit instead.
class RequestParser : public boost::beast::http::request_parser<boost::beast::http::string_body> {
  public:
    RequestParser() { header_limit(kHeaderLimit); }

  private:
    void on_field_impl(boost::beast::http::field name, boost::beast::string_view nameString,
                       boost::beast::string_view value, boost::beast::error_code& ec) override {
        // Name, ": ", value and CRLF, as counted on the wire.
        std::size_t bytes = nameString.size() + value.size() + 4;
        if (is_header_done()) trailerBytes_ += bytes;
        if (bytes > kHeaderLimit || trailerBytes_ > kHeaderLimit) {
            ec = boost::beast::http::error::header_limit;
            return;
        }
        get().insert(name, nameString, value);
    }

    std::size_t trailerBytes_ = 0;
};

// No Transfer-Encoding, or exactly "chunked": Beast undoes that coding and no other, so a body
// in any other would reach the handlers still encoded.
inline bool OnlyChunkedCoding(const boost::beast::http::request_header<>& req) {
    int codings = 0;
    auto [first, last] = req.equal_range(boost::beast::http::field::transfer_encoding);
    for (auto it = first; it != last; ++it)
        for (auto coding : boost::beast::http::token_list{it->value()}) {
            if (!boost::beast::iequals(coding, "chunked")) return false;
            ++codings;
        }
    return codings <= 1;
}

}  // namespace kavrel::server::detail
