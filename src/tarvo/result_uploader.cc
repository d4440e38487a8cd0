/*
 * Uploads a genuine document to the results service and records where it landed. upload() checks,
 * in order, that the document is genuine, that a password would not go over plain http to a
 * non-loopback host, and that MD5 works. It then posts the JSON text with its keyed digest, reads
 * the integer id and key from the reply, and only then fills the links and gives the document a
 * browser node. upload() and upload_address() both build on host_for() and base_address(), so the
 * posted address and the returned links use the same scheme, host and path.
 */
#include "tarvo/result_uploader.h"

#include <openssl/evp.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/document/browser_node.h"
#include "base/http/http.h"
#include "base/json_value.h"
#include "base/string_table.h"
#include "base/string_util.h"

namespace tarvo {
namespace {

// Lets unique_ptr free the digest context on every return path of md5_hex, including each early
// failure.
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Lower-case hexadecimal MD5 of `key` followed by `text`; empty when the
// library refuses MD5 (a FIPS-only configuration).
std::string md5_hex(const std::string& key, const std::string& text) {
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), key.data(), key.size()) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &size) != 1)
    return std::string();
  // MD5 gives 16 bytes, so a successful result is 32 hex characters.
  return base::to_hex(digest, static_cast<int>(size));
}

// The member `name` of the reply object as a 32-bit integer. Throws
// std::runtime_error for a reply that is not an object, a member that is
// missing or not an integer, and one that does not fit.
int32_t reply_number(const base::JSONValue& reply, const std::string& name) {
  int64_t value = reply.object_get(name).get_int64();
  // For example, 4294967296 fits in int64 but exceeds 2147483647, so it is rejected here instead
  // of being wrapped by the cast.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw std::runtime_error("JSON value is not a 32-bit integer");
  return static_cast<int32_t>(value);
}

}  // namespace

ResultUploader::ResultUploader(BrowserDelegate* delegate) : delegate_(delegate) {}

ResultUploader::ResultUploader(BrowserDelegate* delegate, std::string host)
    : delegate_(delegate), host_(std::move(host)) {}

std::string ResultUploader::host_for(const base::Document& document) const {
  return host_.empty() ? document.upload_host() : host_;
}

std::string ResultUploader::base_address(const base::Document& document) const {
  // The path is joined without a separator and the id is later appended after it, e.g. "/ai/v1/" +
  // "42", so the path carries its own slashes.
  return (secure_ ? "https://" : "http://") + host_for(document) + document.upload_path();
}

std::string ResultUploader::upload_address(const base::Document& document) const {
  return base_address(document) + "upload.json";
}

bool ResultUploader::upload(base::Document& document, UploadLinks* links, std::string* error) {
  base::StringTable& texts = base::StringTable::instance();
  if (!document.genuine()) {
    *error = texts.format("upload_disabled_body");
    return false;
  }
  // The loopback test uses the resolved host, so an uploader without a configured host checks the
  // document's own upload host.
  if (!secure_ && !password_.empty() && !base::is_loopback_host(host_for(document))) {
    *error = texts.format("upload_error_password_over_http");
    return false;
  }

  // The document class seals a genuine document that was never sealed as it
  // encodes it.
  const std::string json = document.json();
  // json() is called once, so the posted field and the digest cover exactly the same text.
  const std::string digest = md5_hex(delegate_->hash_salt(), json);
  if (digest.empty()) {
    *error = "MD5 is not available in this system's crypto library";
    return false;
  }

  base::HttpRequest request;
  request.host = host_for(document);
  request.url = upload_address(document);
  request.secure = secure_;
  request.fields["document"] = json;
  request.fields["hash"] = digest;
  if (!username_.empty()) request.fields["username"] = username_;
  if (!password_.empty()) request.fields["password"] = password_;

  base::HttpResponse response = base::http_post(request);
  if (!response.ok) {
    *error = response.error;
    return false;
  }

  int32_t id = 0;
  int32_t key = 0;
  try {
    base::JSONValue reply = base::JSONValue::parse_text(response.body);
    id = reply_number(reply, "id");
    key = reply_number(reply, "key");
  } catch (const std::runtime_error& e) {
    *error = std::string("Unable to parse server response: ") + e.what();
    return false;
  }

  // Nothing has changed before this point, so every earlier failure leaves the links and the
  // document untouched; id 42 and key -7 give .../42 and .../42/claim?key=-7.
  links->url = base_address(document) + std::to_string(id);
  links->claim_url = links->url + "/claim?key=" + std::to_string(key);

  auto* browser = new base::BrowserNode();
  browser->set_url(links->url);
  browser->set_claim_url(links->claim_url);
  // end_update() seals the document again with the new node, so it stays genuine, as the uploader
  // test checks.
  document.begin_update();
  document.set_browser(browser);
  document.end_update();
  return true;
}

}  // namespace tarvo
