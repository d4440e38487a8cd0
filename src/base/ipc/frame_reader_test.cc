#include "base/ipc/frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base::ipc {
namespace {

using namespace std::string_literals;

// Three frames back to back: type 2 with 4 payload bytes, type 4 without
// payload, type 1 with 2 payload bytes.
const std::string kStream =
    "\x04\0\0\0\x02\0\0\0\xF4\x01\0\0"s
    "\0\0\0\0\x04\0\0\0"s
    "\x02\0\0\0\x01\0\0\0bc"s;
const std::vector<std::string> kFrames = {kStream.substr(0, 12), kStream.substr(12, 8), kStream.substr(20)};

// Feeds the stream in chunks of the given sizes (the rest as one last
// chunk) and returns the frames in the order they came out.
std::vector<std::string> cut(const std::string& stream, const std::vector<size_t>& chunks) {
  FrameReader reader;
  std::vector<std::string> frames;
  size_t at = 0;
  auto drain = [&] {
    FrameReader::Frame frame;
    while (reader.next(&frame) == FrameReader::kComplete) frames.emplace_back(frame.data, frame.size);
    reader.compact();
  };
  for (size_t size : chunks) {
    reader.append(stream.data() + at, size);
    at += size;
    drain();
  }
  reader.append(stream.data() + at, stream.size() - at);
  drain();
  return frames;
}

TEST(FrameReaderTest, FramesComeOutWholeAndInOrderHoweverTheBytesArrive) {
  std::vector<size_t> byte_by_byte(kStream.size() - 1, 1);
  const std::vector<std::vector<size_t>> chunkings = {
      {},            // all at once
      byte_by_byte,  // one byte a read
      {3, 5},        // header in two pieces, then the rest
      {12},          // exactly one frame first
      {13, 10},      // frames cut in the middle of the next header
  };
  for (const auto& chunks : chunkings) {
    EXPECT_EQ(cut(kStream, chunks), kFrames) << "first chunk of " << (chunks.empty() ? 0 : chunks[0]);
  }
}

TEST(FrameReaderTest, NothingComesOutBeforeAFrameIsWhole) {
  FrameReader reader;
  FrameReader::Frame frame;
  for (size_t length = 1; length < kFrames[0].size(); ++length) {
    reader.append(kStream.data() + length - 1, 1);
    EXPECT_EQ(reader.next(&frame), FrameReader::kIncomplete) << length << " bytes";
  }
  reader.append(kStream.data() + kFrames[0].size() - 1, 1);
  ASSERT_EQ(reader.next(&frame), FrameReader::kComplete);
  EXPECT_EQ(std::string(frame.data, frame.size), kFrames[0]);
  EXPECT_EQ(reader.pending(), 0u);
}

TEST(FrameReaderTest, PayloadAboveTheLimitIsRefusedFromItsHeaderOn) {
  FrameReader reader(16);
  FrameReader::Frame frame;
  reader.append("\x10\0\0\0\x02\0\0\0"s.data(), 8);  // 16 bytes: at the limit, waits
  EXPECT_EQ(reader.next(&frame), FrameReader::kIncomplete);

  FrameReader hostile(16);
  hostile.append("\xFF\xFF\xFF\xFF\x02\0\0\0"s.data(), 8);
  EXPECT_EQ(hostile.next(&frame), FrameReader::kTooLarge);
  EXPECT_EQ(hostile.refused_payload_size(), 0xFFFFFFFFu);
  // The stream cannot be resynchronised: whatever follows stays refused.
  hostile.append(kStream.data(), kStream.size());
  EXPECT_EQ(hostile.next(&frame), FrameReader::kTooLarge);
}

}  // namespace
}  // namespace base::ipc
