// XMLEncoder: a document tree written as XML, for export. Nothing reads it
// back.
//
// The text is the declaration "<?xml version=\"1.0\"?>" and a line feed,
// then the document node. A node is its opening tag (the node's name), its
// elements in table order and its closing tag, each on a line of its own;
// there are no attributes, no indentation and no empty-element tags. Per
// element, named by the element's name:
//
//   kind                    lines
//   1, 2 int32, int64       <name>decimal</name>
//   3, 4 float, double      <name>number</name>, as a default text stream
//                           writes it: 6 significant digits (1.23457e+06)
//   5 string                <name>escaped text</name>
//   6 string-to-int32 map   <name>, then <key>k</key> and <value>v</value>
//                           per entry in the map's order, </name>
//   7, 8, 9 arrays          <name>, <value>item</value> per item, </name>
//   10 node array           <name>, each child as a node, </name>
//   11 string-to-node map   nothing (a FATAL record)
//   12 node                 the child as a node under its own name; nothing
//                           without a child
//
// Texts are written as valid UTF-8 (bad bytes become U+FFFD) with "&", "'",
// "<", ">" and "\"" replaced by their entities, in that order (so an entity
// already in the text is escaped again); map keys likewise.

#ifndef BASE_DOCUMENT_XML_ENCODER_H_
#define BASE_DOCUMENT_XML_ENCODER_H_

#include <ostream>
#include <string>

namespace base {

class Document;
class Node;

class XMLEncoder {
 public:
  // The XML declaration line.
  static constexpr const char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

  // The declaration followed by the document node's XML. The document is
  // written as it stands, neither verified nor sealed.
  static std::string encode(const Document& document);

  // Writes the node's XML, children included. The stream's own formatting
  // state does not matter: numbers are formatted here, in the C locale's
  // form.
  static void encode_node(const Node& node, std::ostream& stream);
};

}  // namespace base

#endif  // BASE_DOCUMENT_XML_ENCODER_H_
