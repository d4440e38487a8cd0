#include "base/document/binary_encoder.h"

#include <string>
#include <vector>

#include "base/document/document.h"
#include "base/document/node.h"
#include "base/logging.h"

namespace base {
namespace {

// Writes whose results do not matter: only an allocation failure makes one
// fail, and a pickle that lost a write is incomplete anyway, which a reader
// finds out.
void put(Pickle& pickle, int32_t value) { (void)pickle.write_int32(value); }
void put(Pickle& pickle, int64_t value) { (void)pickle.write_int64(value); }
void put(Pickle& pickle, float value) { (void)pickle.write_float(value); }
void put(Pickle& pickle, double value) { (void)pickle.write_double(value); }
void put(Pickle& pickle, const std::string& value) { (void)pickle.write_string(value); }

// A count as the form stores it. Containers of 2^31 items or more cannot be
// held by a pickle anyway (it stays below 4 GiB).
int32_t count_of(size_t size) { return static_cast<int32_t>(size); }

template <typename T>
void put_array(Pickle& pickle, const std::vector<T>& items) {
  put(pickle, count_of(items.size()));
  for (const T& item : items) put(pickle, item);
}

void write_node(const Node& node, Pickle& pickle) {
  const std::vector<NodeElement>& elements = node.elements();
  BASE_RUNTIME_ASSERT(elements.size() < static_cast<size_t>(BinaryEncoder::kEndTag));
  for (size_t index = 0; index < elements.size(); ++index) {
    const NodeElement& element = elements[index];
    const auto tag = static_cast<int32_t>(index);
    switch (element.kind) {
      case kElementInt32:
        put(pickle, tag);
        put(pickle, *node.element_ptr<int32_t>(element));
        break;
      case kElementInt64:
        put(pickle, tag);
        put(pickle, *node.element_ptr<int64_t>(element));
        break;
      case kElementFloat:
        put(pickle, tag);
        put(pickle, *node.element_ptr<float>(element));
        break;
      case kElementDouble:
        put(pickle, tag);
        put(pickle, *node.element_ptr<double>(element));
        break;
      case kElementString:
        put(pickle, tag);
        put(pickle, *node.element_ptr<std::string>(element));
        break;
      case kElementStringIntMap: {
        const StringIntMap& map = *node.element_ptr<StringIntMap>(element);
        put(pickle, tag);
        put(pickle, count_of(map.size()));
        for (const auto& [key, value] : map) {
          put(pickle, key);
          put(pickle, value);
        }
        break;
      }
      case kElementDoubleArray:
        put(pickle, tag);
        put_array(pickle, *node.element_ptr<std::vector<double>>(element));
        break;
      case kElementInt32Array:
        put(pickle, tag);
        put_array(pickle, *node.element_ptr<std::vector<int32_t>>(element));
        break;
      case kElementInt64Array:
        put(pickle, tag);
        put_array(pickle, *node.element_ptr<std::vector<int64_t>>(element));
        break;
      case kElementNodeArray: {
        const NodeArray& children = *node.element_ptr<NodeArray>(element);
        size_t count = 0;
        for (const Node* child : children) count += child != nullptr;
        put(pickle, tag);
        put(pickle, count_of(count));
        for (const Node* child : children)
          if (child) write_node(*child, pickle);
        break;
      }
      case kElementNode:
        if (const Node* child = *node.element_ptr<Node*>(element)) {
          put(pickle, tag);
          write_node(*child, pickle);
        }
        break;
      default:  // kElementNodeMap and unknown kinds: the form has no place for them
        BASE_ASSERT(false);
        break;
    }
  }
  put(pickle, BinaryEncoder::kEndTag);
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
    switch (element.kind) {
      case kElementInt32:
        if (!pickle.read_int32(iterator, node->element_ptr<int32_t>(element)))
          return failed("pickle->read_int32(iterator, node->element_ptr<int32_t>(element))");
        break;
      case kElementInt64:
        if (!pickle.read_int64(iterator, node->element_ptr<int64_t>(element)))
          return failed("pickle->read_int64(iterator, node->element_ptr<int64_t>(element))");
        break;
      case kElementFloat:
        if (!pickle.read_float(iterator, node->element_ptr<float>(element)))
          return failed("pickle->read_float(iterator, node->element_ptr<float>(element))");
        break;
      case kElementDouble:
        if (!pickle.read_double(iterator, node->element_ptr<double>(element)))
          return failed("pickle->read_double(iterator, node->element_ptr<double>(element))");
        break;
      case kElementString:
        if (!pickle.read_string(iterator, node->element_ptr<std::string>(element)))
          return failed("pickle->read_string(iterator, node->element_ptr<std::string>(element))");
        break;
      case kElementStringIntMap: {
        StringIntMap& map = *node->element_ptr<StringIntMap>(element);
        int32_t length;
        if (!read_count(pickle, iterator, kMinMapEntryBytes, &length)) return false;
        for (int32_t i = 0; i < length; ++i) {
          std::string key;
          int32_t value;
          if (!pickle.read_string(iterator, &key)) return failed("pickle->read_string(iterator, &key)");
          if (!pickle.read_int32(iterator, &value)) return failed("pickle->read_int32(iterator, &value)");
          map.emplace(std::move(key), value);
        }
        break;
      }
      case kElementDoubleArray:
        if (!decode_array(node->element_ptr<std::vector<double>>(element), pickle, iterator))
          return failed("decode_array(node->element_ptr<std::vector<double>>(element), pickle, iterator)");
        break;
      case kElementInt32Array:
        if (!decode_array(node->element_ptr<std::vector<int32_t>>(element), pickle, iterator))
          return failed("decode_array(node->element_ptr<std::vector<int32_t>>(element), pickle, iterator)");
        break;
      case kElementInt64Array:
        if (!decode_array(node->element_ptr<std::vector<int64_t>>(element), pickle, iterator))
          return failed("decode_array(node->element_ptr<std::vector<int64_t>>(element), pickle, iterator)");
        break;
      case kElementNodeArray: {
        NodeArray& children = *node->element_ptr<NodeArray>(element);
        int32_t length;
        if (!read_count(pickle, iterator, kMinNodeBytes, &length)) return false;
        // Only a first run reserves: a repeated element grows the vector
        // geometrically like any other, never one exact step at a time.
        if (children.empty()) children.reserve(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i) {
          Node* child = decode_child(element, pickle, iterator, depth);
          if (!child) return false;
          children.push_back(child);
        }
        break;
      }
      case kElementNode: {
        Node* child = decode_child(element, pickle, iterator, depth);
        if (!child) return false;
        Node*& slot = *node->element_ptr<Node*>(element);
        if (slot) slot->release();
        slot = child;
        break;
      }
      case kElementNodeMap:
        // The form never holds one: such a tag is no document's.
        LOG(ERROR) << "Element tag " << tag << " (\"" << element.name << "\") names a node map";
        return false;
      default:
        BASE_ASSERT(false);
        return false;
    }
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

std::string BinaryEncoder::encode(const Document& document) {
  Pickle pickle(kHeaderSize);
  (void)pickle.set_header_word(1, static_cast<uint32_t>(document.document_version()));
  (void)pickle.set_header_word(2, static_cast<uint32_t>(document.document_type()));
  encode_node(document, pickle);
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
  // The document node ends the payload; bytes after it belong to no document.
  if (size_t rest = pickle.remaining(iterator); rest != 0) {
    LOG(ERROR) << "Not a binary document: " << rest << " bytes after the document node";
    return false;
  }
  document->verify();
  return true;
}

void BinaryEncoder::encode_node(const Node& node, Pickle& pickle) { write_node(node, pickle); }

bool BinaryEncoder::decode_node(Node* node, const Pickle& pickle, Pickle::Iterator& iterator) {
  return read_node(node, pickle, iterator, 0);
}

}  // namespace base
