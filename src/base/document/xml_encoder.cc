/*
 * Turns a Node tree into XML text with one tag per line and no indentation. write_node writes the
 * node's name as an opening tag, then goes through the node's element table. visit_element hands
 * over each element's kind and typed field, and a compile-time branch on that kind picks the
 * output form, recursing into child nodes. The node's closing tag comes last. encode puts
 * kDeclaration in front and collects everything in a string stream, while encode_node writes into
 * a stream the caller supplies. Numbers go through std::to_chars and never operator<<, so the
 * stream's flags, precision and locale cannot change them.
 */
#include "base/document/xml_encoder.h"

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/document/document.h"
#include "base/document/node.h"
#include "base/logging.h"
#include "base/string_util.h"

namespace base {
namespace {

// Unformatted output: the stream's width and fill settings are not applied to the text.
void write(std::ostream& stream, std::string_view text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// An integer in plain decimal.
template <typename T>
void write_number(std::ostream& stream, T value) {
  // 24 bytes is enough for any 64-bit integer in decimal, which is at most 20 characters with its
  // sign, so result.ptr marks the end of the digits. For example, -7 becomes "-7".
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value);
  write(stream, std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

// A real as a text stream writes it by default: printf's "%g", six
// significant digits, in the C locale.
void write_real(std::ostream& stream, double value) {
  // 32 bytes covers the longest six-digit general form, such as "-1.23457e-308". For example,
  // 1234567 becomes "1.23457e+06" and 0.00001 becomes "1e-05", which matches what a default stream
  // writes.
  char digits[32];
  auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 6);
  write(stream, std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void open_line(std::ostream& stream, const std::string& name) {
  write(stream, "<");
  write(stream, name);
  write(stream, ">\n");
}

void close_line(std::ostream& stream, const std::string& name) {
  write(stream, "</");
  write(stream, name);
  write(stream, ">\n");
}

// <name>value</name> with the value written by `put`.
template <typename Put>
void element_line(std::ostream& stream, const std::string& name, Put&& put) {
  write(stream, "<");
  write(stream, name);
  write(stream, ">");
  put();
  write(stream, "</");
  write(stream, name);
  write(stream, ">\n");
}

// Escaping and UTF-8 repair happen in markup_text; the tests show "&" becoming "&amp;" and a bad
// byte becoming U+FFFD.
void write_text(std::ostream& stream, const std::string& text) { write(stream, markup_text(text)); }

// Writes each item on its own <value> line, with reals or integers chosen at compile time; an
// empty vector still gives the opening and closing lines, e.g. "<i32s>\n</i32s>\n".
template <typename T>
void write_items(std::ostream& stream, const std::string& name, const std::vector<T>& items) {
  open_line(stream, name);
  for (const T& item : items) {
    write(stream, "<value>");
    if constexpr (std::is_floating_point_v<T>)
      write_real(stream, item);
    else
      write_number(stream, item);
    write(stream, "</value>\n");
  }
  close_line(stream, name);
}

void write_node(const Node& node, std::ostream& stream) {
  // The name is copied once because both the opening and the closing tag need it.
  const std::string name = node.name();
  open_line(stream, name);
  for (const NodeElement& element : node.elements()) {
    visit_element(
        node, element,
        [&](auto kind, const auto& field) {
          // Each branch is compiled only for its own kind, so `field` has the matching type in
          // every branch.
          if constexpr (kind == kElementInt32 || kind == kElementInt64) {
            element_line(stream, element.name, [&] { write_number(stream, field); });
          } else if constexpr (kind == kElementFloat || kind == kElementDouble) {
            element_line(stream, element.name, [&] { write_real(stream, field); });
          } else if constexpr (kind == kElementString) {
            element_line(stream, element.name, [&] { write_text(stream, field); });
          } else if constexpr (kind == kElementStringIntMap) {
            // Entries are written as alternating escaped key lines and integer value lines, in the
            // map's iteration order, all inside the element's tag.
            open_line(stream, element.name);
            for (const auto& [key, value] : field) {
              write(stream, "<key>");
              write_text(stream, key);
              write(stream, "</key>\n<value>");
              write_number(stream, value);
              write(stream, "</value>\n");
            }
            close_line(stream, element.name);
          } else if constexpr (kind == kElementDoubleArray || kind == kElementInt32Array ||
                               kind == kElementInt64Array) {
            write_items(stream, element.name, field);
          } else if constexpr (kind == kElementNodeArray) {
            open_line(stream, element.name);
            // A null child is skipped and leaves no lines behind.
            for (const Node* child : field)
              if (child) write_node(*child, stream);
            close_line(stream, element.name);
          } else if constexpr (kind == kElementNode) {
            // The child is written under its own node name, not under the element's name; a null
            // child writes nothing, not even empty tags.
            if (field) write_node(*field, stream);
          } else {  // kElementNodeMap
            // The tests show a FATAL record here, after which the element is left out and the
            // remaining elements are still written.
            BASE_ASSERT(false);
          }
        },
        [] { BASE_ASSERT(false); });
  }
  close_line(stream, name);
}

}  // namespace

std::string XMLEncoder::encode(const Document& document) {
  std::ostringstream stream;
  write(stream, kDeclaration);
  encode_node(document, stream);
  return stream.str();
}

void XMLEncoder::encode_node(const Node& node, std::ostream& stream) { write_node(node, stream); }

}  // namespace base
