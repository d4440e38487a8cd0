/*
 * split_url cuts a scheme-prefixed URL into host and path, split_host_port checks a host against
 * allowed byte classes and splits off an optional port, and is_valid_path screens request paths.
 * They work on string_view and copy only accepted text into std::string.
 */
#include "base/http/url.h"

#include <charconv>

namespace base {
namespace {

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// A '%' is not allowed, so a bracketed address with a zone suffix such as "[fe80::1%25eth0]"
// fails.
bool is_address_byte(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

// A port in 1..65535 written with 1 to 5 decimal digits.
bool parse_port(std::string_view text, int* port) {
  // The five-digit cap keeps from_chars within int; "65536" passes this check and fails the range
  // check.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text fails the end check: for "host:80:90" the port text "80:90" parses only as far
  // as 80.
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '+') return false;
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

}  // namespace

bool split_host_port(std::string_view host, HostPort* out) {
  HostPort parts;
  std::string_view rest;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    // When close is 1, the brackets are empty, as in "[]".
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view address = host.substr(1, close - 1);
    for (char c : address)
      if (!is_address_byte(c)) return false;
    parts.name = std::string(address);
    parts.ipv6 = true;
    rest = host.substr(close + 1);
  } else {
    // Only the first ':' splits, so a second ':' ends up in the port text and is rejected there.
    size_t colon = host.find(':');
    std::string_view name = host.substr(0, colon);
    if (name.empty() || name.size() > 253) return false;
    for (char c : name)
      if (!is_name_byte(c)) return false;
    parts.name = std::string(name);
    // rest keeps its ':' so that "host:" (rest ":", empty port text) fails while a host with no
    // colon passes.
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
  }
  // Results are built in a local object, so `out` is written only on success.
  if (!rest.empty() && (rest[0] != ':' || !parse_port(rest.substr(1), &parts.port))) return false;
  *out = std::move(parts);
  return true;
}

UrlParts split_url(std::string_view url, bool secure) {
  const std::string_view scheme = secure ? "https://" : "http://";
  if (url.size() <= scheme.size() || url.substr(0, scheme.size()) != scheme) return {};
  size_t slash = url.find('/', scheme.size());
  if (slash == std::string_view::npos) return {};
  return {std::string(url.substr(scheme.size(), slash - scheme.size())), std::string(url.substr(slash))};
}

bool is_valid_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  // A byte of 0x80 or above fails whether char is signed (negative, so <= ' ') or unsigned (>
  // '~').
  for (char c : path)
    if (c <= ' ' || c > '~' || c == '#') return false;
  return true;
}

}  // namespace base
