// ResultUploader: sends a result document to the results service and
// brings back the result's address and its claim address.
//
//   tarvo::ResultUploader uploader(tarvo::TarvoBrowserDelegate::instance());
//   tarvo::UploadLinks links;
//   std::string error;
//   if (!uploader.upload(*document, &links, &error)) show(error);
//
// The document's JSON text goes out as the multipart field "document",
// together with "hash" (the MD5, in lower-case hexadecimal, of the
// delegate's key followed by the JSON text) and, when they are set,
// "password" and "username", to scheme + host + the document's upload path +
// "upload.json". The service answers with a JSON object whose integer members
// "id" and "key" make the addresses:
//
//   result  scheme + host + upload path + id        e.g. https://h/ai/v1/42
//   claim   result + "/claim?key=" + key            e.g. https://h/ai/v1/42/claim?key=7
//
// Only a genuine document is uploaded, and a password goes over plain http
// only to this machine (a loopback host); anything else fails before a byte
// is sent.

#ifndef TARVO_RESULT_UPLOADER_H_
#define TARVO_RESULT_UPLOADER_H_

#include <string>

#include "base/document/document.h"

namespace tarvo {

// Supplies the key that the upload digest is made with. Not deleted through
// this interface.
class BrowserDelegate {
 public:
  // The text put in front of the document's JSON text before the digest.
  virtual std::string hash_salt() = 0;

 protected:
  ~BrowserDelegate() = default;
};

// The addresses of an uploaded result.
struct UploadLinks {
  std::string url;
  std::string claim_url;
};

class ResultUploader {
 public:
  // `delegate` is not owned and must outlive the uploader. Without a host
  // the document's own upload host is used.
  explicit ResultUploader(BrowserDelegate* delegate);
  ResultUploader(BrowserDelegate* delegate, std::string host);

  // The results-service host ("name" or "name:port"); empty for the
  // document's own.
  void set_host(std::string host) { host_ = std::move(host); }
  // Sent only when not empty.
  void set_username(std::string username) { username_ = std::move(username); }
  void set_password(std::string password) { password_ = std::move(password); }
  // https when true (the default), http when false.
  void set_secure(bool secure) { secure_ = secure; }

  // Posts the document's JSON text (it must be genuine) and reads the reply.
  // On success fills `links`, gives the document a browser node holding both
  // addresses (sealed again) and returns true. Otherwise sets `error` to a
  // text for the user and returns false; the links and the document's
  // browser node stay as they were.
  [[nodiscard]] bool upload(base::Document& document, UploadLinks* links, std::string* error);

  // The address that upload() posts `document` to.
  std::string upload_address(const base::Document& document) const;

 private:
  // Scheme, host and the document's upload path.
  std::string base_address(const base::Document& document) const;
  std::string host_for(const base::Document& document) const;

  BrowserDelegate* delegate_;
  std::string host_;
  std::string username_;
  std::string password_;
  bool secure_ = true;
};

}  // namespace tarvo

#endif  // TARVO_RESULT_UPLOADER_H_
