// The HTTP client: one multipart/form-data POST, synchronous, over libcurl.
//
//   base::HttpRequest request;
//   request.url = "https://results.example/ai/v1/upload.json";
//   request.secure = true;
//   request.fields["document"] = json;
//   base::HttpResponse response = base::http_post(request);
//   if (!response.ok) show(response.error);
//
// http_post never throws for network or server trouble: every failure comes
// back as a response that is not ok, with a text for the user. Transport
// failures read "<step> failed: <name>", where the step is one of
// "WinHttpOpen", "WinHttpConnect", "WinHttpOpenRequest", "WinHttpSendRequest",
// "WinHttpReceiveResponse" and "WinHttpReadData", and the name comes from
// windows_error_string; these texts are shared with the desktop program's
// other builds, so users and support see one set of messages.
//
// Safety: TLS certificates and host names are always verified; redirects are
// not followed; the connection and the whole exchange have time-outs; the
// reply is capped in size; proxies are taken only from the environment
// (http_proxy, https_proxy, no_proxy), never from a downloaded script.
// Nothing of the request body is logged.

#ifndef BASE_HTTP_HTTP_H_
#define BASE_HTTP_HTTP_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace base {

// The boundary between the parts of a multipart body; the body builder and
// the Content-Type header share it.
inline constexpr char kMultipartBoundary[] = "0xKhTmLbOuNdArY";

struct HttpRequest {
  // The results-service host, for the caller's records; http_post takes the
  // host from the URL.
  std::string host;
  // The whole address: scheme, host (optionally ":port") and path.
  std::string url;
  // https when true, http when false; the URL's scheme must agree.
  bool secure = false;
  // The form fields, sent in the map's (byte-wise) order of names.
  std::map<std::string, std::string> fields;
};

struct HttpResponse {
  // True when a whole reply with a status of 399 or less was read.
  bool ok = false;
  // The reply's status; 0 when no reply status was read.
  int32_t status = 0;
  // The reply's bytes, as far as they were read.
  std::string body;
  // A text for the user when ok is false.
  std::string error;
};

// How long http_post waits and how much it reads. The defaults suit an
// upload of a result document over a slow link.
struct HttpLimits {
  // Name resolution and connection, TLS handshake included.
  std::chrono::milliseconds connect_timeout{30'000};
  // The whole exchange, from the start to the last byte of the reply.
  std::chrono::milliseconds total_timeout{300'000};
  // A longer reply fails ("WinHttpReadData failed:
  // ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW").
  size_t max_reply_bytes = 1 << 20;
};

// The multipart/form-data body of the fields, in map order. For each field:
//   "--" boundary CRLF
//   "Content-Disposition: form-data; name=\"" name "\"" CRLF CRLF
//   value CRLF
// and then "--" boundary "--" CRLF. Names and values go in unchanged: the
// callers send only names of their own and values that cannot hold the
// boundary line (JSON text, hexadecimal digits, user names).
std::string multipart_body(const std::map<std::string, std::string>& fields);

// Posts the fields of `request` as multipart/form-data and reads the reply.
// The URL must begin with the scheme that `secure` names ("https://" or
// "http://"), followed by a host (a name, an IPv4 address or a bracketed
// IPv6 address, optionally with ":port"; the scheme's port otherwise) and a
// path that begins with '/'. Any other URL fails as "WinHttpConnect failed:
// ERROR_WINHTTP_INVALID_URL" before anything is sent.
//
// A status of 400 or more gives the localized "http_status_message" with the
// status as its error; the body is kept. A reply that breaks off, or goes
// over the cap, is not ok even with a good status: its error names the read
// failure, its status and the bytes read so far are kept.
HttpResponse http_post(const HttpRequest& request, const HttpLimits& limits = HttpLimits());

// The symbolic name of a Windows or WinHTTP error code ("ERROR_WINHTTP_TIMEOUT"
// for 12002), or "Error code " and the code in decimal for a code the table
// does not know.
std::string windows_error_string(uint32_t code);

// True when `host` (optionally with ":port") names this machine's loopback
// interface: "localhost", an IPv4 address in 127.0.0.0/8 or "[::1]".
bool is_loopback_host(std::string_view host);

}  // namespace base

#endif  // BASE_HTTP_HTTP_H_
