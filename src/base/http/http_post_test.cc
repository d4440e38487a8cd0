// http_post against a local stand-in of the results service.

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "base/http/http.h"
#include "base/unique_fd.h"
#include "testing/english_texts.h"
#include "testing/results_service.h"

namespace base {
namespace {

using test_support::ResultsService;
using test_support::ServiceReply;

// The fixture sets up the environment once for the suite. post_to gives a plain-http request
// carrying one small JSON field.
class HttpPostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The local service is reached directly, whatever proxy the environment names.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // The expected refusal texts below are English strings from the table, so the table is loaded
    // before any http_post formats one.
    test_support::load_english_texts();
  }

  static HttpRequest post_to(const std::string& host, const std::string& path = "/a/b.json") {
    HttpRequest request;
    request.url = "http://" + host + path;
    request.fields = {{"document", "{}"}};
    return request;
  }
};

TEST_F(HttpPostTest, PostsTheMultipartBodyAndReturnsTheReply) {
  ResultsService service({ServiceReply(200, R"({"id":1})")});
  HttpRequest request = post_to(service.host());
  // Large enough that a client would ask for "100 Continue" first.
  request.fields = {{"username", "u"}, {"document", std::string(100'000, 'd')}, {"hash", "0123abcd"}};

  HttpResponse response = http_post(request);

  EXPECT_TRUE(response.ok);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"id":1})");
  EXPECT_EQ(response.error, "");
  test_support::RecordedRequest seen = service.request(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/a/b.json");
  EXPECT_EQ(seen.header("Content-Type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
  // http_post sends an empty "Expect:" line, which stops libcurl from adding "Expect:
  // 100-continue" for this large body.
  EXPECT_EQ(seen.header("Expect"), std::nullopt);
  // The body must match multipart_body byte for byte, so the parts arrive in map order: document,
  // hash, username.
  EXPECT_EQ(seen.body, multipart_body(request.fields));
}

// reply_response refuses only statuses above 399, so 399 still counts as ok. Refusals get the
// localized status message.
TEST_F(HttpPostTest, StatusAbove399IsNotOk) {
  struct Case {
    int status;
    bool ok;
    const char* error;
  } cases[] = {
      {200, true, ""},
      {399, true, ""},
      {400, false, "The server answered with HTTP status 400."},
      {500, false, "The server answered with HTTP status 500."},
  };
  std::vector<ServiceReply> replies;
  for (const Case& c : cases) replies.push_back(ServiceReply(c.status, "reply"));
  ResultsService service(replies);

  // Replies were queued in case order and the posts go out in the same order, so cases and replies
  // stay paired.
  for (const Case& c : cases) {
    HttpResponse response = http_post(post_to(service.host()));
    EXPECT_EQ(response.ok, c.ok) << c.status;
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.error, c.error);
    EXPECT_EQ(response.body, "reply") << "the body of a refusal is kept too";
  }
}

// A local port where nothing listens: bound, never listening.
class ClosedPort {
 public:
  // The zeroed address leaves port 0, so bind takes any free port and getsockname reads back which
  // one. The socket never listens, so connections to the port are refused. Keeping it open for the
  // object's life keeps the port reserved.
  ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot bind a local port");
    port_ = ntohs(address.sin_port);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  UniqueFd fd_;
  int port_ = 0;
};

// A refused connection is CURLE_COULDNT_CONNECT with no status and no body uploaded, so
// failure_without_reply names the send step. The .invalid name never resolves, so it names the
// connect step. The remaining URLs are rejected before sending: a scheme that disagrees with
// secure, no path, user info, and a space in the path.
TEST_F(HttpPostTest, FailsBeforeAnyReplyWithTheStepAndTheErrorName) {
  ClosedPort closed;
  // Ten seconds bound each case, so a slow name server cannot hold the suite for the default five
  // minutes.
  HttpLimits quick;
  quick.connect_timeout = std::chrono::seconds(10);
  quick.total_timeout = std::chrono::seconds(10);

  struct Case {
    std::string url;
    bool secure;
    const char* error;
  } cases[] = {
      {"http://" + closed.host() + "/x", false, "WinHttpSendRequest failed: ERROR_WINHTTP_CANNOT_CONNECT"},
      {"http://nothing-here.invalid/x", false, "WinHttpConnect failed: ERROR_WINHTTP_NAME_NOT_RESOLVED"},
      {"https://" + closed.host() + "/x", false, "WinHttpConnect failed: ERROR_WINHTTP_INVALID_URL"},
      {"http://" + closed.host(), false, "WinHttpConnect failed: ERROR_WINHTTP_INVALID_URL"},
      {"http://user:secret@" + closed.host() + "/x", false,
       "WinHttpConnect failed: ERROR_WINHTTP_INVALID_URL"},
      {"http://" + closed.host() + "/a b", false, "WinHttpConnect failed: ERROR_WINHTTP_INVALID_URL"},
  };
  for (const Case& c : cases) {
    HttpRequest request = post_to("unused");
    request.url = c.url;
    request.secure = c.secure;
    HttpResponse response = http_post(request, quick);
    EXPECT_FALSE(response.ok) << c.url;
    EXPECT_EQ(response.status, 0) << c.url;
    EXPECT_EQ(response.error, c.error) << c.url;
  }
}

// With Content-Length 1001, libcurl's file-size limit stops the transfer before any body byte
// arrives, so none is kept. Without a length, on_reply_data keeps exactly 1000 bytes and returns
// 0, and with over_cap set that also reads as DRAIN_OVERFLOW. A non-HTTP or too-late reply leaves
// status 0, and since the body was sent, the failure is named at the receive step.
TEST_F(HttpPostTest, FailsOnBadRepliesAndKeepsWhatWasRead) {
  HttpLimits limits;
  limits.max_reply_bytes = 1000;
  limits.total_timeout = std::chrono::milliseconds(700);

  struct Case {
    const char* what;
    ServiceReply reply;
    int status;
    size_t body_bytes;
    const char* error;
  } cases[] = {
      {"over the cap, announced", ServiceReply(200, "x").repeated(1001), 200, 0,
       "WinHttpReadData failed: ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW"},
      {"over the cap, unannounced", ServiceReply(200, "x").repeated(5000).without_length(), 200, 1000,
       "WinHttpReadData failed: ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW"},
      {"broken off", ServiceReply(200, "x").repeated(100).cut_after(10), 200, 10,
       "WinHttpReadData failed: ERROR_WINHTTP_CONNECTION_ERROR"},
      {"no HTTP", ServiceReply::raw_bytes("hello\r\n\r\n"), 0, 0,
       "WinHttpReceiveResponse failed: ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
      {"no answer in time", ServiceReply(200, "late").delayed(3), 0, 0,
       "WinHttpReceiveResponse failed: ERROR_WINHTTP_TIMEOUT"},
  };
  std::vector<ServiceReply> replies;
  for (const Case& c : cases) replies.push_back(c.reply);
  ResultsService service(replies);

  for (const Case& c : cases) {
    HttpResponse response = http_post(post_to(service.host()), limits);
    EXPECT_FALSE(response.ok) << c.what;
    EXPECT_EQ(response.status, c.status) << c.what;
    EXPECT_EQ(response.body.size(), c.body_bytes) << c.what;
    EXPECT_EQ(response.error, c.error) << c.what;
  }
}

// The TLS service's certificate fails peer verification, which maps to kSecureFailure. Because the
// body was never uploaded, failure_without_reply names the send step.
TEST_F(HttpPostTest, RefusesAServerItCannotVerify) {
  test_support::ServiceOptions tls;
  tls.tls = true;
  ResultsService service({ServiceReply()}, tls);
  HttpRequest request = post_to(service.host());
  request.secure = true;
  request.url = "https://" + service.host() + "/a/b.json";

  HttpResponse response = http_post(request);

  EXPECT_FALSE(response.ok);
  EXPECT_EQ(response.error, "WinHttpSendRequest failed: ERROR_WINHTTP_SECURE_FAILURE");
  EXPECT_FALSE(service.received(0));
}

}  // namespace
}  // namespace base
