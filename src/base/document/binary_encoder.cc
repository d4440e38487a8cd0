#include "base/document/binary_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/document/document.h"
#include "base/document/node.h"
#include "base/logging.h"

namespace base {
namespace {

// Appends values to a pickle. The first write that fails (an allocation
// failure, or a payload that would reach 4 GiB) is sticky: every later one
// is skipped, so a failed encoding is reported whole, never handed on as a
// stream that would read wrong further on.
class Writer {
 public:
  explicit Writer(Pickle& pickle) : pickle_(pickle) {}

  void put(int32_t value) { ok_ = ok_ && pickle_.write_int32(value); }
  void put(int64_t value) { ok_ = ok_ && pickle_.write_int64(value); }
  void put(float value) { ok_ = ok_ && pickle_.write_float(value); }
  void put(double value) { ok_ = ok_ && pickle_.write_double(value); }
  void put(const std::string& value) { ok_ = ok_ && pickle_.write_string(value); }
  // A count as the form stores it; a container of 2^31 items or more cannot
  // be written (a pickle stays below 4 GiB anyway).
  void put_count(size_t count) {
    if (count > static_cast<size_t>(INT32_MAX)) ok_ = false;
    put(static_cast<int32_t>(count));
  }
  template <typename T>
  void put_array(const std::vector<T>& items) {
    put_count(items.size());
    for (const T& item : items) put(item);
  }

  bool ok() const { return ok_; }

 private:
  Pickle& pickle_;
  bool ok_ = true;
};

void write_node(const Node& node, Writer& out) {
  const std::vector<NodeElement>& elements = node.elements();
  BASE_RUNTIME_ASSERT(elements.size() < static_cast<size_t>(BinaryEncoder::kEndTag));
  for (size_t index = 0; index < elements.size(); ++index) {
    const auto tag = static_cast<int32_t>(index);
    visit_element(
        node, elements[index],
        [&](auto kind, const auto& field) {
          if constexpr (kind == kElementInt32 || kind == kElementInt64 || kind == kElementFloat ||
                        kind == kElementDouble || kind == kElementString) {
            out.put(tag);
            out.put(field);
          } else if constexpr (kind == kElementStringIntMap) {
            out.put(tag);
            out.put_count(field.size());
            for (const auto& [key, value] : field) {
              out.put(key);
              out.put(value);
            }
          } else if constexpr (kind == kElementDoubleArray || kind == kElementInt32Array ||
                               kind == kElementInt64Array) {
            out.put(tag);
            out.put_array(field);
          } else if constexpr (kind == kElementNodeArray) {
            size_t count = 0;
            for (const Node* child : field) count += child != nullptr;
            out.put(tag);
            out.put_count(count);
            for (const Node* child : field)
              if (child) write_node(*child, out);
          } else if constexpr (kind == kElementNode) {
            if (field) {
              out.put(tag);
              write_node(*field, out);
            }
          } else {  // kElementNodeMap: the form has no place for it
            BASE_ASSERT(false);
          }
        },
        [] { BASE_ASSERT(false); });
  }
  out.put(BinaryEncoder::kEndTag);
}

// Logs the failed call `text` and fails.
bool failed(const char* text) {
  LOG(ERROR) << text << " failed";
  return false;
}

// Reads a count and checks it against the bytes that remain, each item
// taking at least `item_size` of them.
bool read_count(const Pickle& pickle, Pickle::Iterator& iterator, size_t item_size, int32_t* count) {
  if (!pickle.read_int32(iterator, count)) return failed("pickle->read_int32(iterator, &length)");
  if (*count < 0) {
    LOG(ERROR) << "Negative count " << *count;
    return false;
  }
  if (static_cast<size_t>(*count) > pickle.remaining(iterator) / item_size) {
    LOG(ERROR) << "Count " << *count << " exceeds the " << pickle.remaining(iterator) << " bytes that remain";
    return false;
  }
  return true;
}

template <typename T>
bool decode_array(std::vector<T>* items, const Pickle& pickle, Pickle::Iterator& iterator) {
  int32_t length;
  if (!read_count(pickle, iterator, sizeof(T), &length)) return false;
  items->resize(static_cast<size_t>(length));
  for (T& item : *items) {
    T value;
    if (!pickle.read<T>(iterator, &value)) return failed("pickle->read<T>(iterator, &value)");
    item = value;
  }
  return true;
}

// The smallest encodings: a map entry (empty key and an int32) and a node
// (its closing tag alone).
constexpr size_t kMinMapEntryBytes = 8;
constexpr size_t kMinNodeBytes = 4;

bool read_node(Node* node, const Pickle& pickle, Pickle::Iterator& iterator, int depth);

// A new child of `element`, decoded at the iterator; null (logged) when it
// fails.
Node* decode_child(const NodeElement& element, const Pickle& pickle, Pickle::Iterator& iterator, int depth) {
  BASE_RUNTIME_ASSERT(element.factory != nullptr);
  ScopedRef<Node> child(element.factory());
  if (!read_node(child.get(), pickle, iterator, depth + 1)) {
    failed("decode_node(child, pickle, iterator)");
    return nullptr;
  }
  return child.release();
}

bool read_node(Node* node, const Pickle& pickle, Pickle::Iterator& iterator, int depth) {
  if (depth > BinaryEncoder::kMaxDepth) {
    LOG(ERROR) << "Nodes nest deeper than " << BinaryEncoder::kMaxDepth << " levels";
    return false;
  }
  const std::vector<NodeElement>& elements = node->elements();
  for (;;) {
    int32_t tag;
    if (!pickle.read_int32(iterator, &tag)) return failed("pickle->read_int32(iterator, &tag)");
    if (tag == BinaryEncoder::kEndTag) return true;
    if (tag < 0 || static_cast<size_t>(tag) >= elements.size()) {
      LOG(ERROR) << "Unknown element tag " << tag << " in a node \"" << node->name() << "\" of "
                 << elements.size() << " elements";
      return false;
    }
    const NodeElement& element = elements[static_cast<size_t>(tag)];
    const bool read = visit_element(
        *node, element,
        [&](auto kind, auto& field) -> bool {
          if constexpr (kind == kElementInt32) {
            if (!pickle.read_int32(iterator, &field))
              return failed("pickle->read_int32(iterator, node->element_ptr<int32_t>(element))");
          } else if constexpr (kind == kElementInt64) {
            if (!pickle.read_int64(iterator, &field))
              return failed("pickle->read_int64(iterator, node->element_ptr<int64_t>(element))");
          } else if constexpr (kind == kElementFloat) {
            if (!pickle.read_float(iterator, &field))
              return failed("pickle->read_float(iterator, node->element_ptr<float>(element))");
          } else if constexpr (kind == kElementDouble) {
            if (!pickle.read_double(iterator, &field))
              return failed("pickle->read_double(iterator, node->element_ptr<double>(element))");
          } else if constexpr (kind == kElementString) {
            if (!pickle.read_string(iterator, &field))
              return failed("pickle->read_string(iterator, node->element_ptr<std::string>(element))");
          } else if constexpr (kind == kElementStringIntMap) {
            int32_t length;
            if (!read_count(pickle, iterator, kMinMapEntryBytes, &length)) return false;
            for (int32_t i = 0; i < length; ++i) {
              std::string key;
              int32_t value;
              if (!pickle.read_string(iterator, &key)) return failed("pickle->read_string(iterator, &key)");
              if (!pickle.read_int32(iterator, &value)) return failed("pickle->read_int32(iterator, &value)");
              field.emplace(std::move(key), value);
            }
          } else if constexpr (kind == kElementDoubleArray) {
            if (!decode_array(&field, pickle, iterator))
              return failed(
                  "decode_array(node->element_ptr<std::vector<double>>(element), pickle, iterator)");
          } else if constexpr (kind == kElementInt32Array) {
            if (!decode_array(&field, pickle, iterator))
              return failed(
                  "decode_array(node->element_ptr<std::vector<int32_t>>(element), pickle, iterator)");
          } else if constexpr (kind == kElementInt64Array) {
            if (!decode_array(&field, pickle, iterator))
              return failed(
                  "decode_array(node->element_ptr<std::vector<int64_t>>(element), pickle, iterator)");
          } else if constexpr (kind == kElementNodeArray) {
            int32_t length;
            if (!read_count(pickle, iterator, kMinNodeBytes, &length)) return false;
            // Only a first run reserves: a repeated element grows the vector
            // geometrically like any other, never one exact step at a time.
            if (field.empty()) field.reserve(static_cast<size_t>(length));
            for (int32_t i = 0; i < length; ++i) {
              Node* child = decode_child(element, pickle, iterator, depth);
              if (!child) return false;
              field.push_back(child);
            }
          } else if constexpr (kind == kElementNode) {
            Node* child = decode_child(element, pickle, iterator, depth);
            if (!child) return false;
            if (field) field->release();
            field = child;
          } else {  // kElementNodeMap: the form never holds one, so such a tag is no document's
            LOG(ERROR) << "Element tag " << tag << " (\"" << element.name << "\") names a node map";
            return false;
          }
          return true;
        },
        [] {
          BASE_ASSERT(false);
          return false;
        });
    if (!read) return false;
  }
}

}  // namespace

std::optional<BinaryEncoder::Header> BinaryEncoder::read_header(const Pickle& pickle) {
  if (!pickle.is_readable() || pickle.header_size() != kHeaderSize) return std::nullopt;
  return Header{static_cast<int32_t>(*pickle.header_word(1)), static_cast<int32_t>(*pickle.header_word(2))};
}

bool BinaryEncoder::accepts_version(int32_t version) {
  return version == 1 || version == 5 || version == 6 || version == 7;
}

std::optional<std::string> BinaryEncoder::encode(const Document& document) {
  // What no reader takes is not written: it would be lost on the other side.
  if (!accepts_version(document.document_version())) {
    LOG(ERROR) << "Binary document version " << document.document_version() << " is not supported";
    return std::nullopt;
  }
  Pickle pickle(kHeaderSize);
  if (!pickle.set_header_word(1, static_cast<uint32_t>(document.document_version())) ||
      !pickle.set_header_word(2, static_cast<uint32_t>(document.document_type())) ||
      !encode_node(document, pickle)) {
    LOG(ERROR) << "The binary document could not be written: out of memory or 4 GiB reached";
    return std::nullopt;
  }
  return std::string(pickle.data(), pickle.size());
}

bool BinaryEncoder::decode(std::string_view bytes, Document* document) {
  Pickle pickle(bytes.data(), bytes.size());
  std::optional<Header> header = read_header(pickle);
  if (!header) {
    LOG(ERROR) << "Not a binary document: " << bytes.size()
               << " bytes without a whole 12-byte header and payload";
    return false;
  }
  if (!accepts_version(header->version)) {
    LOG(ERROR) << "Binary document version " << header->version << " is not supported";
    return false;
  }
  Pickle::Iterator iterator = nullptr;
  if (!decode_node(document, pickle, iterator)) return false;
  // The version the document names for itself is the one it is written
  // with again, so it must be one that a reader takes.
  if (!accepts_version(document->document_version())) {
    LOG(ERROR) << "Binary document version " << document->document_version() << " is not supported";
    return false;
  }
  // The document node ends the payload; bytes after it belong to no document.
  if (size_t rest = pickle.remaining(iterator); rest != 0) {
    LOG(ERROR) << "Not a binary document: " << rest << " bytes after the document node";
    return false;
  }
  document->verify();
  return true;
}

bool BinaryEncoder::encode_node(const Node& node, Pickle& pickle) {
  Writer out(pickle);
  write_node(node, out);
  return out.ok();
}

bool BinaryEncoder::decode_node(Node* node, const Pickle& pickle, Pickle::Iterator& iterator) {
  return read_node(node, pickle, iterator, 0);
}

}  // namespace base
