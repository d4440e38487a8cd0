/*
 * A thin layer on Pickle: new messages reserve the 8-byte header, and message_type reads header
 * word 1, giving -1 when header_word yields nothing.
 */
#include "base/ipc/message.h"

namespace base::ipc {

Message::Message() : Pickle(kHeaderSize) {}

Message::Message(const void* frame, size_t size) : Pickle(frame, size) {}

Message::~Message() = default;

int32_t Message::message_type() const {
  auto word = header_word(1);
  return word ? static_cast<int32_t>(*word) : -1;
}

bool Message::set_message_type(int32_t type) { return set_header_word(1, static_cast<uint32_t>(type)); }

}  // namespace base::ipc
