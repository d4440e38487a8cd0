// Document: the root of a document tree.
//
// A document carries its identity (type and format version, the build that
// made it, a UUID), the machine's system metrics as metric nodes, a platform
// node and an optional browser node, and a SHA-1 checksum of its content
// with a genuine flag that tells whether the content still matches the stored
// checksum.
//
// The checksum is an unkeyed SHA-1 over a fixed salt and the content: it
// detects accidental change and careless editing, nothing more. Anyone can
// recompute it, so "genuine" is never proof of where a document came from.
//
// The life of a checksum: a new document is genuine with an empty checksum;
// its maker fills it and calls seal. A decoded document is verified by its
// decode entry. A sealed document that must change is changed between
// begin_update and end_update, which seal again only a document that was
// genuine, so one whose content did not match keeps its old checksum.
//
// Ownership: the document holds one reference to each metric node, to the
// browser node and to the platform node, and releases them when it is
// destroyed. Appending to metrics() or passing a node to set_browser or
// set_platform hands over the caller's reference.
//
// Subclasses supply name, elements (beginning with the eight elements of
// document_elements(), then "system_uuid", "metrics", "browser" and
// "platform"), checksum_salt, upload_host, upload_path, csv and html.

#ifndef BASE_DOCUMENT_DOCUMENT_H_
#define BASE_DOCUMENT_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/document/browser_node.h"
#include "base/document/node.h"
#include "base/document/platform_node.h"

namespace base {

class Document : public Node {
 public:
  // A genuine document with an empty checksum, a new UUID and the platform
  // node of this build.
  Document(int32_t document_type, int32_t document_version);
  ~Document() override;

  // "document_type", "document_version", "checksum" (left out of the
  // checksum), "version", "build", "branch", "commit", "uuid"; none optional.
  const std::vector<NodeElement>& elements() const override;

  int32_t document_type() const { return document_type_; }
  int32_t document_version() const { return document_version_; }
  // Whether the stored checksum matched the content at the last verify.
  bool genuine() const { return genuine_; }
  const std::string& version() const { return version_; }
  int32_t build() const { return build_; }
  const std::string& system_uuid() const { return system_uuid_; }
  // Stored as valid UTF-8 (bad bytes become U+FFFD).
  void set_system_uuid(std::string_view system_uuid);

  // The metric nodes, for appending; an appended node's reference goes to
  // the document.
  NodeArray& metrics() { return metrics_; }
  // The first metric node, in order, whose metric id is `id`; null when none.
  Node* find_metric(int32_t id) const;

  BrowserNode* browser() const { return static_cast<BrowserNode*>(browser_); }
  PlatformNode* platform() const { return static_cast<PlatformNode*>(platform_); }
  // Release the node held now and store `node` (may be null) with the
  // caller's reference. Passing the node already held changes nothing: the
  // document keeps the one reference it has.
  void set_browser(BrowserNode* node);
  void set_platform(PlatformNode* node);

  // A fixed text put before the checksum text.
  virtual std::string checksum_salt() const = 0;
  // 40 lower-case hexadecimal digits: SHA-1 of the salt followed by the
  // checksum text of the whole tree.
  virtual std::string checksum() const;
  // genuine = the stored checksum equals checksum(); an empty one never does.
  virtual void verify();
  // Stores checksum(). Sealing a document that is not genuine is a caller's
  // error: it is logged (FATAL record) and the document is sealed anyway.
  virtual void seal();
  // verify.
  virtual void begin_update();
  // seal when genuine, nothing otherwise.
  virtual void end_update();

  // The host of the results service that takes this kind of document.
  virtual std::string upload_host() const = 0;
  // The base path on that service; the uploader appends its request name.
  virtual std::string upload_path() const = 0;

  // The document in the binary form (BinaryEncoder::encode); empty, which no
  // reader takes for a document, when it cannot be encoded (logged).
  virtual std::string binary() const;
  virtual std::string csv() const = 0;
  // The JSON text (JSONEncoder::encode).
  virtual std::string json() const;
  virtual std::string html() const = 0;
  // The XML export (XMLEncoder::encode).
  virtual std::string xml() const;

 protected:
  // The table of elements(), for the start of a subclass's table.
  static const std::vector<NodeElement>& document_elements();

  int32_t document_type_;
  int32_t document_version_;
  bool genuine_ = true;
  std::string checksum_;
  std::string version_;
  int32_t build_ = 0;
  std::string branch_;
  std::string commit_;
  std::string uuid_;
  std::string system_uuid_;
  NodeArray metrics_;
  Node* browser_ = nullptr;   // a BrowserNode
  Node* platform_ = nullptr;  // a PlatformNode
};

}  // namespace base

#endif  // BASE_DOCUMENT_DOCUMENT_H_
