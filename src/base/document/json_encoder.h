// JSONEncoder: a document tree as JSON text and back, driven by the nodes'
// element tables.
//
// The JSON form of a node is one object with one member per element, in
// table order, keyed by the element's name:
//
//   kind                      member value
//   1 int32, 2 int64          integer
//   3 float, 4 double         real; null when the value is not finite
//   5 string                  string: the text up to its first zero byte
//   6 string-to-int32 map     object of integers, in the map's order
//   7 double array            array of reals (null for a non-finite item)
//   8, 9 int32/int64 array    array of integers
//   10 node array             array of the children's objects
//   11 string-to-node map     object of the children's objects, in key order
//   12 node                   the child's object; no member without a child
//
// Texts (strings and map keys) that are not valid UTF-8 are written with each
// bad byte replaced by U+FFFD, never left out, so every text written can be
// read again.
//
// Reading comes in two modes. Both take members in any order and ignore
// unknown members. decode_node is lenient: mistyped members read as 0, empty
// or unchanged, and only a missing member of a required element fails.
// decode_node_strict, which the document decode entry uses, refuses every
// member whose JSON type or value does not fit its kind and names the first
// one.

#ifndef BASE_DOCUMENT_JSON_ENCODER_H_
#define BASE_DOCUMENT_JSON_ENCODER_H_

#include <cstdint>
#include <string>

#include "base/json_value.h"

namespace base {

class Document;
class Node;

class JSONEncoder {
 public:
  // The document's JSON text in its current state (neither verified nor
  // sealed here): 2-space indentation, members in table order, no newline at
  // the end.
  static std::string encode(const Document& document);
  // A new JSON object holding the node's JSON form, children included.
  static JSONValue encode_node(const Node& node);

  // The integer member "document_type" of an object: -1 when the value is no
  // object or has no such member, 0 when the member is not an integer.
  static int32_t document_type(const JSONValue& value);

  // Fills `node` from `value`, element by element in table order:
  //   1, 2      the integer (an int32 keeps the low 32 bits); 0 unless an integer
  //   3, 4      the real; 0 unless a real (an integer such as 5 reads as 0)
  //   5         the string; the field keeps its value unless a string
  //   6         each member added unless the key is there (0 unless an integer)
  //   7, 8, 9   resized to the array's length (0 unless an array), items as 3/4 and 1/2
  //   10        one new child per item, appended after the children already held
  //   11        one new child per member, replacing (and releasing) one under its key
  //   12        a new child, replacing (and releasing) the one held
  // Children are filled the same way; a child's own missing members do not
  // fail its parent. Returns false at the first missing member of an element
  // that is not optional; the elements before it are filled, the rest keep
  // their values.
  [[nodiscard]] static bool decode_node(Node* node, const JSONValue& value);

  // decode_node with every member checked before it is stored:
  //   1 int32                an integer in the int32 range
  //   2 int64                an integer
  //   3, 4 float, double     a number (an integer reads at its value) or
  //                          null (read as 0: how a value that is not
  //                          finite is written); a float within its range
  //   5 string               a string
  //   6 string-to-int32 map  an object of int32 integers
  //   7, 8, 9 arrays         an array of items as 3/4, 1 and 2
  //   10, 11, 12 nodes       an array, an object or an object of objects,
  //                          each child decoded strictly
  // False at the first missing required member or the first member that does
  // not fit, in the node or any child; `failure` (when not null) then names
  // it with its path and the reason ("sections[0].workloads[3].score: not a
  // 32-bit integer"). The node may then be filled in part.
  [[nodiscard]] static bool decode_node_strict(Node* node, const JSONValue& value, std::string* failure);

  // The decode entry of a document: parses `text` and fills `document` (a
  // new one, which the caller made and owns) with decode_node_strict, then
  // verifies it, so that its genuine flag tells whether the stored checksum
  // matches what was read. False, the document then not to be used, when the
  // text is not JSON (ERROR record "json_loads(): " and the parser's text) or
  // does not decode (ERROR record "JSONEncoder::decode(): " and the failure).
  [[nodiscard]] static bool decode(const std::string& text, Document* document);
};

}  // namespace base

#endif  // BASE_DOCUMENT_JSON_ENCODER_H_
