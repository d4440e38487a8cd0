#include "base/document/node.h"

#include <locale>
#include <sstream>

#include "base/logging.h"

namespace base {

NodeElement::NodeElement(int32_t kind, std::string name, bool optional, bool excluded_from_checksum,
                         NodeAccessor accessor, NodeFactory factory)
    : kind(kind),
      name(std::move(name)),
      optional(optional),
      excluded_from_checksum(excluded_from_checksum),
      accessor(std::move(accessor)),
      factory(factory) {}

std::unique_ptr<mustache::HashMap> Node::template_context() const {
  auto context = std::make_unique<mustache::HashMap>();
  for (const NodeElement& element : elements()) {
    switch (element.kind) {
      case kElementInt32:
        context->set(element.name, new mustache::Value<int>(*element_ptr<int32_t>(element)));
        break;
      case kElementInt64:
        context->set(element.name, new mustache::Value<long long>(*element_ptr<int64_t>(element)));
        break;
      case kElementFloat:
        context->set(element.name, new mustache::Value<float>(*element_ptr<float>(element)));
        break;
      case kElementDouble:
        context->set(element.name, new mustache::Value<double>(*element_ptr<double>(element)));
        break;
      case kElementString:
        context->set(element.name, new mustache::Value<std::string>(*element_ptr<std::string>(element)));
        break;
      case kElementNodeArray: {
        auto array = std::make_unique<mustache::Array>();
        for (const Node* child : *element_ptr<NodeArray>(element))
          if (child) array->push_back(child->template_context().release());
        context->set(element.name, array.release());
        break;
      }
      case kElementStringIntMap:
      case kElementDoubleArray:
      case kElementInt32Array:
      case kElementInt64Array:
      case kElementNode:
        break;
      default:  // kElementNodeMap and unknown kinds: no table may use them here
        BASE_RUNTIME_ASSERT(false);
    }
  }
  return context;
}

void Node::release_nodes(NodeArray& nodes) {
  for (Node* node : nodes) node->release();
  nodes.clear();
}

std::string Node::checksum_text() const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  for (const NodeElement& element : elements()) {
    if (element.excluded_from_checksum) continue;
    switch (element.kind) {
      case kElementInt32:
        text << *element_ptr<int32_t>(element);
        break;
      case kElementInt64:
        text << *element_ptr<int64_t>(element);
        break;
      case kElementString: {
        const std::string& value = *element_ptr<std::string>(element);
        text.write(value.data(), static_cast<std::streamsize>(value.size()));
        break;
      }
      case kElementInt32Array:
        for (int32_t item : *element_ptr<std::vector<int32_t>>(element)) text << item;
        break;
      case kElementInt64Array:
        for (int64_t item : *element_ptr<std::vector<int64_t>>(element)) text << item;
        break;
      case kElementNodeArray:
        for (const Node* child : *element_ptr<NodeArray>(element))
          if (child) text << child->checksum_text();
        break;
      case kElementNodeMap:
        for (const auto& [key, child] : *element_ptr<NodeMap>(element)) {
          text << key;
          if (child) text << child->checksum_text();
        }
        break;
      case kElementNode:
        if (const Node* child = *element_ptr<Node*>(element)) text << child->checksum_text();
        break;
      case kElementFloat:
      case kElementDouble:
      case kElementStringIntMap:
      case kElementDoubleArray:
        break;
      default:
        BASE_RUNTIME_ASSERT(false);
    }
  }
  return text.str();
}

}  // namespace base
