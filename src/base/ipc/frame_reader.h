// base::ipc::FrameReader: cuts the byte stream received from a pipe into
// whole frames (see message.h for the frame layout).
//
//   reader.append(bytes, n);
//   FrameReader::Frame frame;
//   while (reader.next(&frame) == FrameReader::kComplete) deliver(frame);
//   reader.compact();
//
// A frame is handed out once, when its last byte has arrived; a partial
// frame waits for more bytes. A header that announces a payload above the
// limit is refused as soon as its 8 bytes are in: the stream cannot be
// resynchronised after it, so the reader stays refused.

#ifndef BASE_IPC_FRAME_READER_H_
#define BASE_IPC_FRAME_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ipc/message.h"

namespace base::ipc {

class FrameReader {
 public:
  enum Status {
    kComplete = 0,    // `*frame` holds the next whole frame
    kIncomplete = 1,  // more bytes are needed
    kTooLarge = 2,    // the next frame announces a payload above the limit
  };

  // One whole frame: header and payload, `size` bytes at `data`. Valid until
  // the next append or compact.
  struct Frame {
    const char* data = nullptr;
    size_t size = 0;
  };

  explicit FrameReader(uint32_t max_payload_size = Message::kMaxPayloadSize)
      : max_payload_size_(max_payload_size) {}

  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  void append(const char* data, size_t length) { buffer_.append(data, length); }
  [[nodiscard]] Status next(Frame* frame);
  // Drops the frames handed out so far; the rest moves to the front.
  void compact();

  // The payload size announced by the frame that next() refused.
  uint32_t refused_payload_size() const { return refused_payload_size_; }
  // Received bytes not yet handed out as frames.
  size_t pending() const { return buffer_.size() - position_; }

 private:
  uint32_t max_payload_size_;
  std::string buffer_;
  size_t position_ = 0;  // start of the first frame not handed out
  uint32_t refused_payload_size_ = 0;
};

}  // namespace base::ipc

#endif  // BASE_IPC_FRAME_READER_H_
