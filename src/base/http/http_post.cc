// http_post over libcurl. A libcurl failure is reported in the texts of the
// other builds: the step it belongs to (connect, send, receive the reply's
// head, read the reply's body) and the WinHTTP name of the nearest error.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <memory>
#include <string>

#include "base/http/http.h"
#include "base/http/url.h"
#include "base/logging.h"
#include "base/string_table.h"

namespace base {
namespace {

// The codes that the failure texts name.
enum WinHttpCode : uint32_t {
  kNotEnoughMemory = 8,
  kNotSupported = 50,
  kInvalidParameter = 87,
  kTimeout = 12002,
  kInternalError = 12004,
  kInvalidUrl = 12005,
  kUnrecognizedScheme = 12006,
  kNameNotResolved = 12007,
  kInvalidOption = 12009,
  kLoginFailure = 12015,
  kOperationCancelled = 12017,
  kCannotConnect = 12029,
  kConnectionError = 12030,
  kResendRequest = 12032,
  kClientAuthCertNeeded = 12044,
  kSecureInvalidCa = 12045,
  kSecureCertRevFailed = 12057,
  kHeaderNotFound = 12150,
  kInvalidServerResponse = 12152,
  kRedirectFailed = 12156,
  kSecureChannelError = 12157,
  kNotInitialized = 12172,
  kSecureFailure = 12175,
  kResponseDrainOverflow = 12184,
};

// The WinHTTP error nearest to a libcurl failure.
uint32_t winhttp_code(CURLcode code, bool over_cap) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
      return kInvalidUrl;
    case CURLE_NOT_BUILT_IN:
      return kNotSupported;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_INTERFACE_FAILED:
    case CURLE_PROXY:
      return kCannotConnect;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
      return kInvalidServerResponse;
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return kConnectionError;
    case CURLE_WRITE_ERROR:
      return over_cap ? kResponseDrainOverflow : kInternalError;
    case CURLE_FILESIZE_EXCEEDED:
      return kResponseDrainOverflow;
    case CURLE_OUT_OF_MEMORY:
      return kNotEnoughMemory;
    case CURLE_OPERATION_TIMEDOUT:
      return kTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return kOperationCancelled;
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return kInvalidParameter;
    case CURLE_TOO_MANY_REDIRECTS:
      return kRedirectFailed;
    case CURLE_UNKNOWN_OPTION:
    case CURLE_SETOPT_OPTION_SYNTAX:
      return kInvalidOption;
    case CURLE_SEND_FAIL_REWIND:
      return kResendRequest;
    case CURLE_LOGIN_DENIED:
      return kLoginFailure;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return kSecureChannelError;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return kSecureFailure;
    case CURLE_SSL_ISSUER_ERROR:
      return kSecureInvalidCa;
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return kSecureCertRevFailed;
    case CURLE_SSL_CLIENTCERT:
      return kClientAuthCertNeeded;
    default:
      return kInternalError;
  }
}

HttpResponse failure(std::string_view step, uint32_t code) {
  HttpResponse response;
  response.error = std::string(step) + " failed: " + windows_error_string(code);
  return response;
}

// libcurl's one-time set-up, done under the static's guard so that the first
// requests of several threads cannot race on it. Never undone: the process
// may post again until it ends.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Where the reply's bytes go: into `body` up to `cap` bytes; a longer reply
// ends the transfer.
struct ReplySink {
  std::string* body;
  size_t cap;
  bool over_cap = false;
};

size_t on_reply_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  size_t bytes = size * count;  // libcurl passes size 1
  size_t room = sink->cap - sink->body->size();
  if (bytes > room) {
    sink->body->append(data, room);
    sink->over_cap = true;
    return 0;  // anything but `bytes` stops the transfer
  }
  sink->body->append(data, bytes);
  return bytes;
}

// True for an IP address, which needs no name server.
bool is_address(const HostPort& host) {
  in_addr address;
  return host.ipv6 || inet_pton(AF_INET, host.name.c_str(), &address) == 1;
}

long curl_milliseconds(std::chrono::milliseconds value) {
  return value.count() < 1 ? 1L : static_cast<long>(value.count());
}

// The failure of a request that brought no reply status, by the step it
// failed at: the name lookup (connect), sending the body, or waiting for the
// reply's head. `code` is the WinHTTP error nearest to libcurl's `result`.
HttpResponse failure_without_reply(CURL* handle, CURLcode result, uint32_t code, const HostPort& host,
                                   size_t body_size) {
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY)
    return failure("WinHttpConnect", code);
  // A name server that does not answer in time leaves the name unresolved.
  curl_off_t lookup = 0;
  if (result == CURLE_OPERATION_TIMEDOUT && !is_address(host) &&
      curl_easy_getinfo(handle, CURLINFO_NAMELOOKUP_TIME_T, &lookup) == CURLE_OK && lookup == 0)
    return failure("WinHttpConnect", kNameNotResolved);
  curl_off_t sent = 0;
  if (curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK) sent = 0;
  if (sent != static_cast<curl_off_t>(body_size)) return failure("WinHttpSendRequest", code);
  // libcurl names a reply in no HTTP version it knows an unsupported
  // protocol: here that is a server's bad answer.
  if (result == CURLE_UNSUPPORTED_PROTOCOL) code = kInvalidServerResponse;
  return failure("WinHttpReceiveResponse", code);
}

// The response to a reply whose bytes (`body`) were read, with its status (0
// when none was read) and the failure that broke the reading off (empty when
// none did).
HttpResponse reply_response(std::string body, long status, std::string read_failure) {
  HttpResponse response;
  response.body = std::move(body);
  if (status <= 0) {
    LOG(WARNING) << "WinHttpQueryHeaders failed: " << windows_error_string(kHeaderNotFound);
    response.error = StringTable::instance().format("http_unknown_error");
    return response;
  }
  response.status = static_cast<int32_t>(status);
  if (status > 399) {
    response.error = StringTable::instance().format("http_status_message", std::to_string(status));
  } else if (!read_failure.empty()) {
    // A reply that broke off is no answer, whatever its status said.
    response.error = std::move(read_failure);
  } else {
    response.ok = true;
  }
  return response;
}

}  // namespace

HttpResponse http_post(const HttpRequest& request, const HttpLimits& limits) {
  const std::string body = multipart_body(request.fields);

  UrlParts url = split_url(request.url, request.secure);
  HostPort host;
  if (!split_host_port(url.host, &host) || !is_valid_path(url.path))
    return failure("WinHttpConnect", kInvalidUrl);
  const std::string address = (request.secure ? "https://" : "http://") + url.host + url.path;

  if (!curl_ready()) return failure("WinHttpOpen", kNotInitialized);
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return failure("WinHttpOpen", kNotEnoughMemory);

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  for (std::string line : {std::string("Content-Type: multipart/form-data; boundary=") + kMultipartBoundary,
                           // No "100 Continue" round trip before a large body.
                           std::string("Expect:")}) {
    // Appending to a list gives back its head; the first append makes it.
    curl_slist* head = curl_slist_append(headers.get(), line.c_str());
    if (!head) return failure("WinHttpOpenRequest", kNotEnoughMemory);
    if (!headers) headers.reset(head);
  }

  std::string reply;
  ReplySink sink{&reply, limits.max_reply_bytes};
  char curl_error[CURL_ERROR_SIZE] = {};
  const char* protocol = request.secure ? "https" : "http";

  CURL* handle = curl.get();
  CURLcode set = CURLE_OK;
  auto option = [&](CURLoption name, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(handle, name, value);
  };
  option(CURLOPT_ERRORBUFFER, curl_error);
  option(CURLOPT_NOSIGNAL, 1L);
  option(CURLOPT_URL, address.c_str());
  option(CURLOPT_PROTOCOLS_STR, protocol);
  option(CURLOPT_REDIR_PROTOCOLS_STR, protocol);
  option(CURLOPT_FOLLOWLOCATION, 0L);
  option(CURLOPT_SSL_VERIFYPEER, 1L);
  option(CURLOPT_SSL_VERIFYHOST, 2L);
  option(CURLOPT_CONNECTTIMEOUT_MS, curl_milliseconds(limits.connect_timeout));
  option(CURLOPT_TIMEOUT_MS, curl_milliseconds(limits.total_timeout));
  option(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_reply_bytes));
  option(CURLOPT_POST, 1L);
  option(CURLOPT_POSTFIELDS, body.data());
  option(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  option(CURLOPT_HTTPHEADER, headers.get());
  option(CURLOPT_WRITEFUNCTION, &on_reply_data);
  option(CURLOPT_WRITEDATA, &sink);
  if (set != CURLE_OK) return failure("WinHttpOpenRequest", winhttp_code(set, false));

  CURLcode result = curl_easy_perform(handle);
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;

  std::string read_failure;
  if (result != CURLE_OK) {
    if (curl_error[0]) LOG(INFO) << "libcurl: " << curl_error;
    const uint32_t code = winhttp_code(result, sink.over_cap);
    // Nothing of a reply came: the request failed on its way out, or while
    // waiting for the reply's head.
    if (status == 0) return failure_without_reply(handle, result, code, host, body.size());
    read_failure = "WinHttpReadData failed: " + windows_error_string(code);
    LOG(WARNING) << read_failure;
  }
  return reply_response(std::move(reply), status, std::move(read_failure));
}

}  // namespace base
