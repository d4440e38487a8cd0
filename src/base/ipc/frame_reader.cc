/*
 * Hands out whole frames from the front of the appended bytes. next() reads the header's payload
 * size and advances position_ once the header and payload are both pending. compact() erases that
 * handed-out prefix.
 */
#include "base/ipc/frame_reader.h"

#include <cstring>

namespace base::ipc {

FrameReader::Status FrameReader::next(Frame* frame) {
  if (refused_payload_size_ != 0) return kTooLarge;
  size_t available = buffer_.size() - position_;
  if (available < Message::kHeaderSize) return kIncomplete;
  uint32_t payload_size;
  std::memcpy(&payload_size, buffer_.data() + position_, sizeof(payload_size));
  if (payload_size > max_payload_size_) {
    refused_payload_size_ = payload_size;
    return kTooLarge;
  }
  // No sum that could wrap: the payload is compared with what follows the header.
  if (payload_size > available - Message::kHeaderSize) return kIncomplete;
  frame->data = buffer_.data() + position_;
  // For example, a payload of 4 gives a 12-byte frame; with only 10 bytes pending, the check above
  // returned kIncomplete because 4 > 2.
  frame->size = Message::kHeaderSize + payload_size;
  position_ += frame->size;
  return kComplete;
}

void FrameReader::compact() {
  buffer_.erase(0, position_);
  position_ = 0;
}

}  // namespace base::ipc
