/*
 * Builds the multipart/form-data body that http_post uploads, turns Windows and WinHTTP error
 * codes into the symbolic names used in its failure texts, and decides whether a host string names
 * the loopback interface. multipart_body and the Content-Type header set in http_post share
 * kMultipartBoundary, so the two must change together. is_loopback_host relies on split_host_port
 * to separate the name from any port and to mark IPv6 hosts before the name is parsed as an
 * address.
 */
#include "base/http/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "base/http/url.h"
#include "base/string_util.h"

namespace base {

// The buffer is sized first so the appends below do not reallocate. The estimate only needs to
// reach the real length; a low estimate would just cost a reallocation. An empty map yields only
// the closing line.
std::string multipart_body(const std::map<std::string, std::string>& fields) {
  const std::string_view boundary = kMultipartBoundary;
  // The closing line is "--", the boundary, "--" and CRLF, which is exactly 6 bytes besides the
  // boundary.
  size_t size = boundary.size() + 6;
  // Each part adds 49 fixed bytes: 4 around the boundary, 38 before the name, 5 after it and 2
  // after the value. The 50 used here leaves one spare. For {"a": "b"} with the 15-byte boundary,
  // 21 + 67 = 88 bytes are reserved and 87 are written.
  for (const auto& [name, value] : fields) size += boundary.size() + name.size() + value.size() + 50;
  std::string body;
  body.reserve(size);
  for (const auto& [name, value] : fields) {
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n\r\n");
    body.append(value).append("\r\n");
  }
  body.append("--").append(boundary).append("--\r\n");
  return body;
}

std::string windows_error_string(uint32_t code) {
  switch (code) {
    case 6:
      return "ERROR_INVALID_HANDLE";
    case 8:
      return "ERROR_NOT_ENOUGH_MEMORY";
    case 18:
      return "ERROR_NO_MORE_FILES";
    case 50:
      return "ERROR_NOT_SUPPORTED";
    case 87:
      return "ERROR_INVALID_PARAMETER";
    case 122:
      return "ERROR_INSUFFICIENT_BUFFER";
    case 259:
      return "ERROR_NO_MORE_ITEMS";
    case 12001:
      return "ERROR_WINHTTP_OUT_OF_HANDLES";
    case 12002:
      return "ERROR_WINHTTP_TIMEOUT";
    case 12004:
      return "ERROR_WINHTTP_INTERNAL_ERROR";
    case 12005:
      return "ERROR_WINHTTP_INVALID_URL";
    case 12006:
      return "ERROR_WINHTTP_UNRECOGNIZED_SCHEME";
    case 12007:
      return "ERROR_WINHTTP_NAME_NOT_RESOLVED";
    case 12009:
      return "ERROR_WINHTTP_INVALID_OPTION";
    case 12011:
      return "ERROR_WINHTTP_OPTION_NOT_SETTABLE";
    case 12012:
      return "ERROR_WINHTTP_SHUTDOWN";
    case 12015:
      return "ERROR_WINHTTP_LOGIN_FAILURE";
    case 12017:
      return "ERROR_WINHTTP_OPERATION_CANCELLED";
    case 12018:
      return "ERROR_WINHTTP_INCORRECT_HANDLE_TYPE";
    case 12019:
      return "ERROR_WINHTTP_INCORRECT_HANDLE_STATE";
    case 12029:
      return "ERROR_WINHTTP_CANNOT_CONNECT";
    case 12030:
      return "ERROR_WINHTTP_CONNECTION_ERROR";
    case 12032:
      return "ERROR_WINHTTP_RESEND_REQUEST";
    case 12037:
      return "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID";
    case 12038:
      return "ERROR_WINHTTP_SECURE_CERT_CN_INVALID";
    case 12044:
      return "ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED";
    case 12045:
      return "ERROR_WINHTTP_SECURE_INVALID_CA";
    case 12057:
      return "ERROR_WINHTTP_SECURE_CERT_REV_FAILED";
    case 12100:
      return "ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN";
    case 12101:
      return "ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND";
    case 12102:
      return "ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND";
    case 12103:
      return "ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN";
    case 12150:
      return "ERROR_WINHTTP_HEADER_NOT_FOUND";
    case 12152:
      return "ERROR_WINHTTP_INVALID_SERVER_RESPONSE";
    case 12154:
      return "ERROR_WINHTTP_INVALID_QUERY_REQUEST";
    case 12155:
      return "ERROR_WINHTTP_HEADER_ALREADY_EXISTS";
    case 12156:
      return "ERROR_WINHTTP_REDIRECT_FAILED";
    case 12157:
      return "ERROR_WINHTTP_SECURE_CHANNEL_ERROR";
    case 12166:
      return "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT";
    case 12167:
      return "ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT";
    case 12169:
      return "ERROR_WINHTTP_SECURE_INVALID_CERT";
    case 12170:
      return "ERROR_WINHTTP_SECURE_CERT_REVOKED";
    case 12172:
      return "ERROR_WINHTTP_NOT_INITIALIZED";
    case 12175:
      return "ERROR_WINHTTP_SECURE_FAILURE";
    case 12176:
      return "ERROR_WINHTTP_UNHANDLED_SCRIPT_TYPE";
    case 12177:
      return "ERROR_WINHTTP_SCRIPT_EXECUTION_ERROR";
    case 12178:
      return "ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR";
    case 12179:
      return "ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE";
    case 12180:
      return "ERROR_WINHTTP_AUTODETECTION_FAILED";
    case 12181:
      return "ERROR_WINHTTP_HEADER_COUNT_EXCEEDED";
    case 12182:
      return "ERROR_WINHTTP_HEADER_SIZE_OVERFLOW";
    case 12183:
      return "ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW";
    case 12184:
      return "ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW";
    case 12185:
      return "ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY";
    case 12186:
      return "ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY";
    default:
      // Codes outside the table still give a text, so 1 becomes "Error code 1".
      return "Error code " + std::to_string(code);
  }
}

bool is_loopback_host(std::string_view host) {
  HostPort parts;
  // A host that split_host_port rejects counts as not loopback, not as an error.
  if (!split_host_port(host, &parts)) return false;
  // Only a name that inet_pton parses in full and that equals ::1 passes. Other IPv6 addresses
  // fail, including v4-mapped ones such as ::ffff:127.0.0.1.
  if (parts.ipv6) {
    in6_addr address;
    return inet_pton(AF_INET6, parts.name.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
  }
  // The name check ignores case but accepts no subdomains: "LocalHost" passes, while "a.localhost"
  // goes on to the address parse and fails.
  if (to_lower(parts.name) == "localhost") return true;
  in_addr address;
  return inet_pton(AF_INET, parts.name.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace base
