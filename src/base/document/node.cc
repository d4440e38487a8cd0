/*
 * Implements the generic parts of Node by walking the class's element table through visit_element.
 * template_context turns scalar elements and node arrays into a mustache map. checksum_text turns
 * the counted elements into one string. Both recurse by calling the same virtual method on each
 * child, so a subclass override is used at every depth. release_nodes drops the references a
 * parent holds in a node array.
 */
#include "base/document/node.h"

#include <locale>
#include <sstream>
#include <type_traits>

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
    visit_element(
        *this, element,
        [&](auto kind, const auto& field) {
          // 32-bit fields become Value<int> and 64-bit fields become Value<long long>. The
          // remaining scalar kinds keep their own field type.
          if constexpr (kind == kElementInt32) {
            context->set(element.name, new mustache::Value<int>(field));
          } else if constexpr (kind == kElementInt64) {
            context->set(element.name, new mustache::Value<long long>(field));
          } else if constexpr (kind == kElementFloat || kind == kElementDouble || kind == kElementString) {
            context->set(element.name, new mustache::Value<std::remove_cvref_t<decltype(field)>>(field));
          } else if constexpr (kind == kElementNodeArray) {
            auto array = std::make_unique<mustache::Array>();
            // Null entries are skipped, so the template array can be shorter than the field. The
            // child's context comes from its own virtual template_context.
            for (const Node* child : field)
              if (child) array->push_back(child->template_context().release());
            context->set(element.name, array.release());
          } else if constexpr (kind == kElementNodeMap) {
            // A table with a node map stops the process here. TemplateTestNode exists to strip
            // such elements for template tests.
            BASE_RUNTIME_ASSERT(false);  // no table may use one here
          }
          // Maps of numbers, arrays of numbers and single children stay out.
        },
        [] { BASE_RUNTIME_ASSERT(false); });
  }
  return context;
}

void Node::release_nodes(NodeArray& nodes) {
  // Every entry is released in vector order, and clearing leaves no pointers to nodes this parent
  // no longer holds.
  for (Node* node : nodes) node->release();
  nodes.clear();
}

std::string Node::checksum_text() const {
  std::ostringstream text;
  // Without the classic locale, a global locale with digit grouping could write 1234567 as
  // "1,234,567" and change the checksum.
  text.imbue(std::locale::classic());
  for (const NodeElement& element : elements()) {
    if (element.excluded_from_checksum) continue;
    visit_element(
        *this, element,
        [&](auto kind, const auto& field) {
          // Numbers are written in decimal with no separator. So id 12 with text "3" gives the
          // same text as id 1 with "23".
          if constexpr (kind == kElementInt32 || kind == kElementInt64) {
            text << field;
          } else if constexpr (kind == kElementString) {
            // Uses write with an explicit size, so a string with a zero byte keeps every byte.
            text.write(field.data(), static_cast<std::streamsize>(field.size()));
          } else if constexpr (kind == kElementInt32Array || kind == kElementInt64Array) {
            for (auto item : field) text << item;
          } else if constexpr (kind == kElementNodeArray) {
            for (const Node* child : field)
              if (child) text << child->checksum_text();
          } else if constexpr (kind == kElementNodeMap) {
            // std::map iterates in key order, so keys "b"→9 and "a"→10 always give "a10s" before
            // "b9r", whatever the insertion order.
            for (const auto& [key, child] : field) {
              text << key;
              if (child) text << child->checksum_text();
            }
          } else if constexpr (kind == kElementNode) {
            if (field) text << field->checksum_text();
          }
          // Reals, maps of numbers and arrays of reals stay out.
        },
        [] { BASE_RUNTIME_ASSERT(false); });
  }
  return text.str();
}

}  // namespace base
