// BinaryEncoder: a document tree in the compact binary form, and back.
//
// A binary document is one pickle (base/pickle.h) with a 12-byte header,
// every field little-endian:
//
//   offset  size          field
//   0       4             payload size in bytes (the pickle's first word)
//   4       4             document version, int32
//   8       4             document type, int32
//   12      payload size  the encoding of the document node
//
// A node is written element by element in table order: an int32 tag (the
// element's index in its node's table), then the value; after the last
// element the int32 255. Counts are int32; a string is an int32 byte count
// and the bytes. There are no alignment bytes.
//
//   kind                    value after the tag
//   1 int32, 2 int64        the integer
//   3 float, 4 double       4 or 8 bytes IEEE 754
//   5 string                string
//   6 string-to-int32 map   count, then key (string) and value (int32) per entry
//   7, 8, 9 arrays          count, then each double, int32 or int64
//   10 node array           count, then each child's node encoding
//   11 string-to-node map   never written: no tag, no value
//   12 node                 the child's node encoding; no tag without a child
//
// Every byte read is untrusted. A reader accepts elements in any order,
// elements left out (they keep their constructor's values) and repeated
// elements (a later scalar replaces an earlier one; children and map entries
// accumulate). Everything else fails the node and every node above it: a
// read past the end, a tag that is not an index of the table (or names a node
// map), a negative count, or a count larger than the bytes that remain could
// hold. A count is checked before anything is allocated for it.

#ifndef BASE_DOCUMENT_BINARY_ENCODER_H_
#define BASE_DOCUMENT_BINARY_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/pickle.h"

namespace base {

class Document;
class Node;

class BinaryEncoder {
 public:
  // The size of a binary document's header.
  static constexpr size_t kHeaderSize = 12;
  // The tag that ends a node.
  static constexpr int32_t kEndTag = 255;
  // How deep children may nest in a document that is read; deeper input is
  // refused rather than allowed to exhaust the stack.
  static constexpr int kMaxDepth = 64;

  // The two owner's words of a binary document's header.
  struct Header {
    int32_t version;
    int32_t type;
  };

  // The header of a binary document held by `pickle` (a view over received
  // bytes); nothing unless the pickle is readable with a 12-byte header.
  static std::optional<Header> read_header(const Pickle& pickle);

  // Whether a reader takes documents of this version: 1, 5, 6 and 7.
  static bool accepts_version(int32_t version);

  // The whole binary document: header (the document's version and type) and
  // payload. The document is written as it stands, neither verified nor
  // sealed. Nothing (an ERROR record written) for a document whose version
  // no reader accepts, or when a write fails.
  [[nodiscard]] static std::optional<std::string> encode(const Document& document);

  // The decode entry of a document: reads the binary document `bytes` into
  // `document` (a new one, which the caller made and owns) and verifies it,
  // so that its genuine flag tells whether the stored checksum matches what
  // was read. False, the document then not to be used, when the bytes are no
  // whole binary document, the version of its header or of its own version
  // element is not accepted, the node does not decode or bytes of the
  // payload follow it. The document type is not looked at.
  [[nodiscard]] static bool decode(std::string_view bytes, Document* document);

  // Appends the node's encoding, children included, to the payload. Element
  // kinds that the form does not hold (a node map, an unknown kind) log a
  // FATAL record and are left out. False when a write failed (the allocator
  // failed or the payload would reach 4 GiB): the writes after it were
  // skipped, and the pickle is not to be sent.
  [[nodiscard]] static bool encode_node(const Node& node, Pickle& pickle);

  // Reads one node encoding at the iterator into `node`, leaving the
  // iterator after the node's closing 255. False on any malformed input (see
  // above); the failing read is logged at ERROR, and the node may then be
  // filled in part.
  [[nodiscard]] static bool decode_node(Node* node, const Pickle& pickle, Pickle::Iterator& iterator);
};

}  // namespace base

#endif  // BASE_DOCUMENT_BINARY_ENCODER_H_
