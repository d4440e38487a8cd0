// Node: a member of a document tree that describes its own fields.
//
// Each node class lists its fields once, in a static table of NodeElement
// records returned by elements(). Everything generic about documents walks
// that table: the checksum text and the template context here, and the
// document encoders. The order of the table is the order of the fields in
// every encoding; a derived class's table repeats its base's elements first,
// in the same order and with the same flags. A table holds fewer than 255
// elements (an element's index is its tag in the binary form, 255 ends a
// node).
//
// Ownership: a parent holds one reference to each child it points to (in a
// node array, a node map or a node field) and releases it when the parent is
// destroyed or the child is replaced. Handing a child to a parent hands over
// the caller's reference.
//
// A table is built on first use as a function-local static:
//
//   const std::vector<NodeElement>& PlatformNode::elements() const {
//     static const std::vector<NodeElement> table = {
//         make_node_element<kElementString>("os", &PlatformNode::os_),
//         ...
//     };
//     return table;
//   }

#ifndef BASE_DOCUMENT_NODE_H_
#define BASE_DOCUMENT_NODE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/mustache/object.h"
#include "base/refcountable.h"

namespace base {

class Node;

// The type of a field as a table declares it. The values are part of the
// binary document format: never renumber them.
enum NodeElementKind : int32_t {
  kElementInt32 = 1,         // int32_t
  kElementInt64 = 2,         // int64_t
  kElementFloat = 3,         // float
  kElementDouble = 4,        // double
  kElementString = 5,        // std::string
  kElementStringIntMap = 6,  // StringIntMap
  kElementDoubleArray = 7,   // std::vector<double>
  kElementInt32Array = 8,    // std::vector<int32_t>
  kElementInt64Array = 9,    // std::vector<int64_t>
  kElementNodeArray = 10,    // NodeArray
  kElementNodeMap = 11,      // NodeMap
  kElementNode = 12,         // Node*, null when absent
};

using StringIntMap = std::unordered_map<std::string, int32_t>;
using NodeArray = std::vector<Node*>;
using NodeMap = std::map<std::string, Node*>;

// The address of an element's field inside a node of the declaring class.
using NodeAccessor = std::function<void*(Node*)>;
// Makes a new child node (reference count 1) for the decoders.
using NodeFactory = Node* (*)();

// One field of a node class.
struct NodeElement {
  NodeElement(int32_t kind, std::string name, bool optional, bool excluded_from_checksum,
              NodeAccessor accessor, NodeFactory factory);

  int32_t kind;  // a NodeElementKind
  // The key in JSON, the tag in XML, the name in the template context;
  // unique within a table.
  std::string name;
  // The JSON decoder accepts an object without this member.
  bool optional;
  // checksum_text leaves the element out.
  bool excluded_from_checksum;
  // Only ever called with nodes of the class that declares the field.
  NodeAccessor accessor;
  // Set for kinds 10, 11 and 12; null otherwise.
  NodeFactory factory;
};

// The field type of each kind.
template <int32_t Kind>
struct NodeElementField;
template <>
struct NodeElementField<kElementInt32> {
  using type = int32_t;
};
template <>
struct NodeElementField<kElementInt64> {
  using type = int64_t;
};
template <>
struct NodeElementField<kElementFloat> {
  using type = float;
};
template <>
struct NodeElementField<kElementDouble> {
  using type = double;
};
template <>
struct NodeElementField<kElementString> {
  using type = std::string;
};
template <>
struct NodeElementField<kElementStringIntMap> {
  using type = StringIntMap;
};
template <>
struct NodeElementField<kElementDoubleArray> {
  using type = std::vector<double>;
};
template <>
struct NodeElementField<kElementInt32Array> {
  using type = std::vector<int32_t>;
};
template <>
struct NodeElementField<kElementInt64Array> {
  using type = std::vector<int64_t>;
};
template <>
struct NodeElementField<kElementNodeArray> {
  using type = NodeArray;
};
template <>
struct NodeElementField<kElementNodeMap> {
  using type = NodeMap;
};
template <>
struct NodeElementField<kElementNode> {
  using type = Node*;
};

// The factory of a child class T.
template <typename T>
Node* new_node() {
  return new T();
}

class Node : public Refcountable {
 public:
  Node() = default;
  ~Node() override = default;

  // The class's table; the same vector on every call.
  virtual const std::vector<NodeElement>& elements() const = 0;
  // A new map holding every element of kinds 1 to 5 as a value and every
  // node array as an array of the children's contexts. Stops the process on
  // a node map, which templates do not support.
  virtual std::unique_ptr<mustache::HashMap> template_context() const;
  // The element name of the node: the tag the XML encoder writes for it.
  virtual std::string name() const = 0;
  // Releases every node of `nodes`, in order, and empties the vector.
  virtual void release_nodes(NodeArray& nodes);
  // The canonical text of the node for the document checksum: the elements
  // that are not excluded, in table order, without separators. Not meant to
  // be read back; equal trees give equal texts.
  virtual std::string checksum_text() const;
  // The system metric a node stands for; nodes that describe no metric have
  // none.
  virtual std::optional<int32_t> metric_id() const { return std::nullopt; }

  // The field of `element` inside this node.
  template <typename T>
  T* element_ptr(const NodeElement& element) {
    return static_cast<T*>(element.accessor(this));
  }
  template <typename T>
  const T* element_ptr(const NodeElement& element) const {
    return static_cast<const T*>(element.accessor(const_cast<Node*>(this)));
  }
};

// A table record for the field `member` of `Class`, checked at compile time
// against the field type of `Kind`. Kinds 10 to 12 need a factory.
template <int32_t Kind, typename Class, typename Field>
NodeElement make_node_element(std::string name, Field Class::*member, bool optional = false,
                              bool excluded_from_checksum = false, NodeFactory factory = nullptr) {
  static_assert(std::is_base_of_v<Node, Class>, "the field must belong to a node class");
  static_assert(std::is_same_v<Field, typename NodeElementField<Kind>::type>,
                "the field's type does not match the element kind");
  return NodeElement(
      Kind, std::move(name), optional, excluded_from_checksum,
      [member](Node* node) -> void* { return &(static_cast<Class*>(node)->*member); }, factory);
}

// An element kind as a type, which visit_element hands to its visitor so
// that `if constexpr` can pick the code for each kind.
template <int32_t Kind>
using ElementKind = std::integral_constant<int32_t, Kind>;

// Calls visit(ElementKind<K>{}, field) with the field of `element` inside
// `node`, typed as NodeElementField<K> (const when the node is), and returns
// what it returns; an element of a kind outside 1 to 12 calls unknown()
// instead. The one switch over element kinds: the checksum text, the
// template context and every encoder and decoder are visitors.
//
//   visit_element(node, element,
//                 [&](auto kind, auto& field) { if constexpr (kind == kElementString) ... },
//                 [] { BASE_ASSERT(false); });
template <typename NodeType, typename Visit, typename Unknown>
decltype(auto) visit_element(NodeType& node, const NodeElement& element, Visit&& visit, Unknown&& unknown) {
  static_assert(std::is_base_of_v<Node, std::remove_const_t<NodeType>>, "visit_element needs a node");
  auto with_field = [&](auto kind) -> decltype(auto) {
    using Field = typename NodeElementField<decltype(kind)::value>::type;
    return visit(kind, *node.template element_ptr<Field>(element));
  };
  switch (element.kind) {
    case kElementInt32:
      return with_field(ElementKind<kElementInt32>{});
    case kElementInt64:
      return with_field(ElementKind<kElementInt64>{});
    case kElementFloat:
      return with_field(ElementKind<kElementFloat>{});
    case kElementDouble:
      return with_field(ElementKind<kElementDouble>{});
    case kElementString:
      return with_field(ElementKind<kElementString>{});
    case kElementStringIntMap:
      return with_field(ElementKind<kElementStringIntMap>{});
    case kElementDoubleArray:
      return with_field(ElementKind<kElementDoubleArray>{});
    case kElementInt32Array:
      return with_field(ElementKind<kElementInt32Array>{});
    case kElementInt64Array:
      return with_field(ElementKind<kElementInt64Array>{});
    case kElementNodeArray:
      return with_field(ElementKind<kElementNodeArray>{});
    case kElementNodeMap:
      return with_field(ElementKind<kElementNodeMap>{});
    case kElementNode:
      return with_field(ElementKind<kElementNode>{});
    default:
      return unknown();
  }
}

}  // namespace base

#endif  // BASE_DOCUMENT_NODE_H_
