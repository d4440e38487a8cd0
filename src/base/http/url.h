// The address rules of the HTTP client: how a request URL splits into host
// and path, and which hosts it accepts. Internal to src/base/http.

#ifndef BASE_HTTP_URL_H_
#define BASE_HTTP_URL_H_

#include <string>
#include <string_view>

namespace base {

// A host as the client accepts it, split into its parts.
struct HostPort {
  // A name or an address; without brackets for IPv6.
  std::string name;
  // The name was written in brackets (an IPv6 address).
  bool ipv6 = false;
  // 0 when no port was given.
  int port = 0;
};

// Splits "name", "name:port", "[address]" and "[address]:port". A name is 1
// to 253 bytes of ASCII letters, digits, '.', '-' and '_'; a bracketed
// address holds hexadecimal digits, ':' and '.'; a port is 1 to 65535 in
// decimal without a sign. False, with `out` unchanged, for anything else
// (user information, spaces, a second ':' and so on).
[[nodiscard]] bool split_host_port(std::string_view host, HostPort* out);

// The host and path of a URL: when the URL begins with "https://" (secure)
// or "http://" (not secure), is longer than that, and holds a '/' after it,
// the host is the text between the scheme and that '/' and the path the rest
// from the '/' on. Otherwise both are empty.
struct UrlParts {
  std::string host;
  std::string path;
};
UrlParts split_url(std::string_view url, bool secure);

// True for a path the client sends: it begins with '/' and every byte is a
// printable ASCII character other than space and '#'.
bool is_valid_path(std::string_view path);

}  // namespace base

#endif  // BASE_HTTP_URL_H_
