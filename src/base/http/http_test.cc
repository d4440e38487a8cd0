/*
 * Tests for the HTTP client's helpers: the layout of multipart form bodies, the text for Windows
 * error codes, the splitting of request URLs, and the validation of hosts together with loopback
 * detection. The table tests stream each case's input after an expectation, so a failure names the
 * case that broke.
 */
#include "base/http/http.h"

#include <gtest/gtest.h>

#include "base/http/url.h"

namespace base {
namespace {

TEST(MultipartBodyTest, LaysOutFieldsInNameOrder) {
  EXPECT_EQ(multipart_body({{"a", "1"}}),
            "--0xKhTmLbOuNdArY\r\n"
            "Content-Disposition: form-data; name=\"a\"\r\n"
            "\r\n"
            "1\r\n"
            "--0xKhTmLbOuNdArY--\r\n");
  // With no fields the body is only the closing boundary line.
  EXPECT_EQ(multipart_body({}), "--0xKhTmLbOuNdArY--\r\n");

  // The fields go in out of order, and the body lists them by name: document, then hash, then
  // username.
  std::string body = multipart_body({{"username", "u"}, {"document", "{}"}, {"hash", "h"}});
  size_t document = body.find("name=\"document\"");
  size_t hash = body.find("name=\"hash\"");
  size_t username = body.find("name=\"username\"");
  // Only username is asserted present. A missing document gives npos and fails the first
  // comparison, and a missing hash fails the second, so these three checks also cover the other
  // two fields.
  ASSERT_NE(username, std::string::npos);
  EXPECT_LT(document, hash);
  EXPECT_LT(hash, username);
}

// A known code maps to its symbolic name; any other code becomes "Error code" plus its decimal
// value, which is checked up to the largest uint32_t.
TEST(WindowsErrorStringTest, NamesKnownCodesAndNumbersOthers) {
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {6, "ERROR_INVALID_HANDLE"},
      {259, "ERROR_NO_MORE_ITEMS"},
      {12002, "ERROR_WINHTTP_TIMEOUT"},
      {12007, "ERROR_WINHTTP_NAME_NOT_RESOLVED"},
      {12186, "ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY"},
      {5, "Error code 5"},
      {12003, "Error code 12003"},
      {4294967295u, "Error code 4294967295"},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_error_string(c.code), c.name) << c.code;
}

TEST(HttpUrlTest, SplitsOnlyTheRequestedSchemeWithAPath) {
  struct Case {
    const char* url;
    bool secure;
    const char* host;
    const char* path;
  } cases[] = {
      {"https://results.example/a/b.json", true, "results.example", "/a/b.json"},
      {"http://127.0.0.1:8080/", false, "127.0.0.1:8080", "/"},
      {"http://results.example/a", true, "", ""},  // scheme does not match
      {"https://results.example/a", false, "", ""},
      {"https://results.example", true, "", ""},  // no path
      {"https://", true, "", ""},
  };
  for (const Case& c : cases) {
    UrlParts parts = split_url(c.url, c.secure);
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
  }
}

// Validity and loopback are checked separately, but every loopback case here is also a valid host.
TEST(HttpUrlTest, AcceptsPlainHostsAndTellsLoopback) {
  struct Case {
    const char* host;
    bool valid;
    bool loopback;
  } cases[] = {
      {"results.example", true, false},
      {"results.example:8443", true, false},
      {"localhost", true, true},
      {"LocalHost:80", true, true},
      {"127.0.0.1:8080", true, true},
      {"127.200.3.4", true, true},
      {"[::1]:443", true, true},
      {"[::1]", true, true},
      {"128.0.0.1", true, false},
      {"localhost.example", true, false},
      {"[::2]", true, false},
      {"0x7f.0.0.1", true, false},  // a name as far as the syntax goes, and no loopback address
      {"", false, false},
      {"user@127.0.0.1", false, false},
      {"user:pass@localhost", false, false},
      {"host:0", false, false},
      {"host:65536", false, false},
      {"host:+80", false, false},
      {"host:", false, false},
      {"host:80:90", false, false},
      {"[::1", false, false},
      {"[]", false, false},
      {"[::1]x", false, false},
      {"[fe80::1%25eth0]", false, false},
      {"a b", false, false},
      {"host\r\nX: y", false, false},
  };
  for (const Case& c : cases) {
    HostPort parts;
    EXPECT_EQ(split_host_port(c.host, &parts), c.valid) << c.host;
    EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
  }
  // For a bracketed IPv6 host with a port, the name is stored without its brackets.
  HostPort parts;
  ASSERT_TRUE(split_host_port("[::1]:8443", &parts));
  EXPECT_EQ(parts.name, "::1");
  EXPECT_TRUE(parts.ipv6);
  EXPECT_EQ(parts.port, 8443);
}

}  // namespace
}  // namespace base
