// base::ipc::Message: one frame of the pipe protocol, a Pickle whose header
// is two 32-bit words:
//
//   offset  size  field
//   0       4     payload size N in bytes, unsigned, little-endian
//   4       4     message type, signed, little-endian
//   8       N     payload
//
// Frames follow each other on the pipe with no delimiter, alignment or
// checksum. A message made for sending owns its block, which holds header
// and payload back to back, so the whole frame goes out as one buffer. A
// message made over received bytes is a read-only view of one whole frame.

#ifndef BASE_IPC_MESSAGE_H_
#define BASE_IPC_MESSAGE_H_

#include <cstddef>
#include <cstdint>

#include "base/pickle.h"

namespace base::ipc {

class Message : public Pickle {
 public:
  // Header bytes in front of the payload.
  static constexpr size_t kHeaderSize = 8;
  // The largest payload a channel sends or takes from its peer. A result
  // document is far below it; anything bigger is a broken or hostile peer.
  static constexpr uint32_t kMaxPayloadSize = 64u << 20;

  // An empty message of type 0 that owns its block.
  Message();
  // A read-only view over `size` bytes at `frame` holding one whole frame;
  // the header size is `size` minus the payload size stored in the first
  // word. The bytes must outlive the view, which never frees them.
  Message(const void* frame, size_t size);
  ~Message() override;

  // Header word 1; -1 when the header does not hold it (a broken view).
  int32_t message_type() const;
  // Stores header word 1. False on a view and on a message whose block could
  // not be allocated.
  [[nodiscard]] bool set_message_type(int32_t type);
};

}  // namespace base::ipc

#endif  // BASE_IPC_MESSAGE_H_
