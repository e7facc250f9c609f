/*
 * Checks the two steps of reading a form upload: MultipartBoundary takes the boundary out of a
 * Content-Type value, and ParseMultipart uses such a boundary to split a body into named parts.
 * The bodies are written out byte by byte, because line ends and dashes decide where a part stops.
 * Malformed input must give no form and an error text, and a limit on the number of parts is
 * tested at its edge.
 */
#include <gtest/gtest.h>

#include "server/Multipart.hpp"

namespace kavrel::server {
namespace {

TEST(MultipartBoundary, ReadsPlainAndQuotedBoundaries) {
    struct Case {
        const char* contentType;
        std::optional<std::string> boundary;
    };
    // The type and the parameter name match in any case, and a quoted boundary may hold a space or
    // a semicolon. An empty or unterminated boundary counts as none.
    for (const auto& c : {
             Case{"multipart/form-data; boundary=abc", "abc"},
             Case{"Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a b;c\"", "a b;c"},
             Case{"multipart/form-data;boundary=------------------------d74496d66958873e",
                  "------------------------d74496d66958873e"},
             Case{"multipart/form-data", std::nullopt},
             Case{"multipart/form-data; boundary=", std::nullopt},
             Case{"multipart/form-data; boundary=\"unterminated", std::nullopt},
             Case{"application/x-www-form-urlencoded; boundary=abc", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(MultipartBoundary(c.contentType), c.boundary) << c.contentType;
    }
}

// The fields of the game's store request, with a file body that itself holds CRLFs and
// boundary-like dashes.
TEST(ParseMultipart, ReadsTextAndFileFields) {
    // Neither dash sequence may end the part: "--XB" is not at the start of a line, and "--X" is
    // shorter than the boundary. The final CRLF belongs to the file, as only the one directly
    // before the real boundary is dropped.
    const std::string file = "{\"a\":\"--XB\"}\r\n--X\r\nnot a boundary\r\n";
    // Also covers text before the first and after the last boundary, a lower-case header name, an
    // unquoted field name and blanks after a boundary.
    const std::string body =
        "preamble\r\n"
        "--XB\r\ncontent-disposition: form-data; name=\"apiKey\"\r\n\r\nk\r\n"
        "--XB\r\nContent-Disposition: form-data; name=putFile\r\n\r\nkavrelData.txt\r\n"
        "--XB  \r\nContent-Disposition: form-data; name=\"data\"; filename=\"data.dat\"\r\n"
        "Content-Type: multipart/form-data\r\n\r\n" +
        file +
        "\r\n--XB\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
        "--XB--\r\nepilogue";
    std::string error;
    auto form = ParseMultipart(body, "XB", error);
    ASSERT_TRUE(form) << error;
    EXPECT_EQ(form->parts.size(), 4u);
    EXPECT_EQ(form->Find("apiKey")->value, "k");
    EXPECT_FALSE(form->Find("apiKey")->isFile);
    EXPECT_EQ(form->Find("putFile")->value, "kavrelData.txt");
    const FormPart* data = form->Find("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->value, file);
    EXPECT_TRUE(data->isFile);
    EXPECT_EQ(data->fileName, "data.dat");
    EXPECT_EQ(data->contentType, "multipart/form-data");
    // A field with no content must still be present as a part, not dropped.
    EXPECT_EQ(form->Find("empty")->value, "");
}

TEST(ParseMultipart, RefusesMalformedBodies) {
    // A well-formed part from which two rows are built. Repeating it gives a duplicate name;
    // substr(5) cuts off "--b" and its CRLF, five characters, so that a spoiled boundary line can
    // take their place.
    const std::string part = "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n";
    struct Case {
        const char* what;
        std::string body;
    };
    for (const auto& c : {
             Case{"no boundary at all", "hello"},
             Case{"not terminated", "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1"},
             Case{"no headers end", "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n1\r\n--b--"},
             Case{"no name", "--b\r\nContent-Disposition: form-data\r\n\r\n1\r\n--b--"},
             Case{"no disposition", "--b\r\nContent-Type: text/plain\r\n\r\n1\r\n--b--"},
             Case{"not form-data", "--b\r\nContent-Disposition: attachment; name=\"x\"\r\n\r\n1\r\n--b--"},
             Case{"repeated name", part + part + "--b--"},
             Case{"junk after boundary", "--bjunk\r\n" + part.substr(5) + "--b--"},
         }) {
        std::string error;
        EXPECT_FALSE(ParseMultipart(c.body, "b", error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ParseMultipart, LimitsTheNumberOfParts) {
    std::string body;
    for (int i = 0; i < 5; ++i)
        body += "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
    body += "--b--";
    std::string error;
    // The limit is inclusive: the same five parts pass with 5 and fail with 4, so their number is
    // the only possible reason for the refusal.
    EXPECT_TRUE(ParseMultipart(body, "b", error, 5));
    EXPECT_FALSE(ParseMultipart(body, "b", error, 4));
}

}  // namespace
}  // namespace kavrel::server
