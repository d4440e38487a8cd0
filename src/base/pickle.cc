/*
 * Implements Pickle over one buffer: an owning pickle allocates with malloc and grows with
 * realloc, while a view points at caller memory and marks itself with a capacity of SIZE_MAX.
 * Every write passes through reserve and append_space, which update the size word in the first
 * four bytes. Every read passes through claim, which checks the iterator and the length against
 * the payload by address before forming a pointer.
 */
#include "base/pickle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/logging.h"

namespace base {
namespace {

// The size word is 32 bits, so no payload can exceed this.
constexpr size_t kMaxPayload = std::numeric_limits<uint32_t>::max();

// Uses memcpy because values sit at any offset, with no alignment.
uint32_t load_word(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof(word));
  return word;
}

}  // namespace

Pickle::Pickle() : Pickle(kPayloadSizeBytes) {}

Pickle::Pickle(size_t header_size) : header_size_(header_size), capacity_(0) {
  BASE_RUNTIME_ASSERT(header_size >= kPayloadSizeBytes);
  size_t capacity = std::max(kInitialCapacity, header_size);
  buffer_ = static_cast<char*>(std::malloc(capacity));
  // capacity_ stays 0 on failure, so the pickle is neither a view nor writable.
  if (!buffer_) return;
  capacity_ = capacity;
  std::memset(buffer_, 0, header_size_);
}

Pickle::Pickle(const void* data, size_t size) : header_size_(0), capacity_(kViewCapacity) {
  if (!data || size < kPayloadSizeBytes) return;
  uint32_t payload_size = load_word(static_cast<const char*>(data));
  // size is at least 4 here, so the subtraction cannot wrap. Refusing a payload larger than size
  // minus 4 keeps the header at least as large as the size word: 10 bytes with a stored 7 are
  // refused.
  if (payload_size > size - kPayloadSizeBytes) return;
  // The view never writes through this pointer.
  buffer_ = const_cast<char*>(static_cast<const char*>(data));
  // For 24 bytes whose stored payload size is 12, the header is 12 bytes.
  header_size_ = size - payload_size;
}

Pickle::~Pickle() {
  if (!is_view()) std::free(buffer_);
}

uint32_t Pickle::payload_size() const { return buffer_ ? load_word(buffer_) : 0; }

void Pickle::store_payload_size(uint32_t size) { std::memcpy(buffer_, &size, sizeof(size)); }

std::optional<uint32_t> Pickle::header_word(size_t index) const {
  // A 12-byte header holds words 0 to 2.
  if (!buffer_ || index >= header_size_ / sizeof(uint32_t)) return std::nullopt;
  return load_word(buffer_ + index * sizeof(uint32_t));
}

bool Pickle::set_header_word(size_t index, uint32_t value) {
  if (is_view() || !buffer_ || index == 0 || index >= header_size_ / sizeof(uint32_t)) return false;
  std::memcpy(buffer_ + index * sizeof(uint32_t), &value, sizeof(value));
  return true;
}

size_t Pickle::complete_size(size_t header_size, const void* data, size_t length) {
  if (!data || header_size < kPayloadSizeBytes || length < header_size) return 0;
  size_t payload_size = load_word(static_cast<const char*>(data));
  if (payload_size > length - header_size) return 0;
  return header_size + payload_size;
}

bool Pickle::reserve(size_t length) {
  if (is_view() || !buffer_) return false;
  size_t payload = payload_size();
  // Written as a subtraction so it cannot overflow; it keeps payload plus length within the 32-bit
  // size word.
  if (length > kMaxPayload - payload) return false;
  size_t needed = header_size_ + payload + length;
  if (needed <= capacity_) return true;
  // Geometric growth keeps a long run of writes linear.
  size_t capacity = std::max(needed, capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : needed);
  char* grown = static_cast<char*>(std::realloc(buffer_, capacity));
  // When the doubled block cannot be allocated, the exact size is tried before giving up.
  if (!grown) {
    capacity = needed;
    grown = static_cast<char*>(std::realloc(buffer_, capacity));
    if (!grown) return false;
  }
  buffer_ = grown;
  capacity_ = capacity;
  return true;
}

bool Pickle::write_bytes(const void* data, size_t length) {
  char* space = append_space(length);
  if (!space) return false;
  if (length) std::memcpy(space, data, length);
  return true;
}

char* Pickle::append_space(size_t length) {
  if (!reserve(length)) return nullptr;
  uint32_t payload = payload_size();
  store_payload_size(static_cast<uint32_t>(payload + length));
  // realloc may move the block, so this pointer lasts only until the next growth.
  return buffer_ + header_size_ + payload;
}

bool Pickle::write_string(const std::string& value) {
  // Lengths past INT32_MAX become -1, which write_data refuses.
  return write_data(value.data(), value.size() <= INT32_MAX ? static_cast<int32_t>(value.size()) : -1);
}

bool Pickle::write_data(const void* data, int32_t length) {
  if (length < 0) return false;
  // Room for both parts first, so that a failure leaves the pickle as it was.
  char* space = append_space(sizeof(int32_t) + static_cast<size_t>(length));
  if (!space) return false;
  std::memcpy(space, &length, sizeof(length));
  if (length) std::memcpy(space + sizeof(length), data, static_cast<size_t>(length));
  return true;
}

bool Pickle::resize(size_t capacity) {
  if (is_view() || !buffer_ || capacity < header_size_ + payload_size()) return false;
  char* resized = static_cast<char*>(std::realloc(buffer_, capacity));
  if (!resized) return false;
  buffer_ = resized;
  capacity_ = capacity;
  return true;
}

bool Pickle::set_payload_size(uint32_t payload_size) {
  if (is_view() || !buffer_ || payload_size > capacity_ - header_size_) return false;
  uint32_t old_size = this->payload_size();
  // Bytes that join the payload are zeroed so that no leftover content becomes readable.
  if (payload_size > old_size) std::memset(buffer_ + header_size_ + old_size, 0, payload_size - old_size);
  store_payload_size(payload_size);
  return true;
}

size_t Pickle::remaining(Iterator iterator) const {
  if (!buffer_) return 0;
  const char* begin = payload();
  if (!iterator) return payload_size();
  // Compared as addresses: an iterator from elsewhere must not be used to
  // form a pointer, let alone be read through.
  auto at = reinterpret_cast<uintptr_t>(iterator);
  auto start = reinterpret_cast<uintptr_t>(begin);
  // An iterator exactly at the payload end is accepted and leaves 0 bytes.
  if (at < start || at - start > payload_size()) return 0;
  return payload_size() - (at - start);
}

const char* Pickle::claim(Iterator& iterator, size_t length) const {
  if (!buffer_) return nullptr;
  if (!iterator) iterator = payload();
  auto at = reinterpret_cast<uintptr_t>(iterator);
  auto start = reinterpret_cast<uintptr_t>(payload());
  size_t size = payload_size();
  if (at < start || at - start > size) return nullptr;
  size_t offset = at - start;
  // Compared against the bytes that remain, so that offset plus length cannot overflow.
  if (length > size - offset) return nullptr;
  const char* bytes = payload() + offset;
  iterator = bytes + length;
  return bytes;
}

bool Pickle::read_string(Iterator& iterator, std::string* value) const {
  // Reads advance a copy and store it back only after both parts succeed, so a cut-short string
  // leaves the caller's iterator before its length word.
  Iterator at = iterator;
  int32_t length;
  if (!read_int32(at, &length) || length < 0) return false;
  const char* bytes = claim(at, static_cast<size_t>(length));
  if (!bytes) return false;
  value->assign(bytes, static_cast<size_t>(length));
  iterator = at;
  return true;
}

}  // namespace base
