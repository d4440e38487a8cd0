/*
 * Checks the wire form of backend messages and how decoding behaves. In the expected bytes, each
 * frame is a 4-byte little-endian payload length, then a 4-byte message type, then the payload. In
 * the payload, an int32 field is four little-endian bytes and a text is an int32 length followed
 * by its bytes. Frames are built with frame_bytes and read back through Received views. Decoding
 * fills the fields of the matching type and ignores trailing bytes. It throws CheckException on a
 * type mismatch or an unknown element kind, and on a short payload it returns false, leaving
 * unread fields at their defaults.
 */
#include "tarvo/backend/backend_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ipc/message.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/sample_document.h"
#include "tarvo/error.h"

namespace tarvo {
namespace {

using namespace std::string_literals;

// Copies the whole encoded frame, length and type headers included, into a string so each case
// compares complete frames.
std::string frame_bytes(const BackendMessage& message) {
  auto frame = BackendMessage::encode(message);
  return std::string(frame->data(), frame->size());
}

// A received frame: a view over `bytes`, as the channel hands it out.
class Received {
 public:
  // bytes_ is declared before view_, so it is built first and view_ points into the buffer this
  // object owns; swapping the two declarations would build the view over a string not yet
  // constructed.
  explicit Received(std::string bytes) : bytes_(std::move(bytes)), view_(bytes_.data(), bytes_.size()) {}
  const base::ipc::Message* get() const { return &view_; }

 private:
  std::string bytes_;
  base::ipc::Message view_;
};

// Each expected frame reads as length, type, payload: "error A, bc" has length 11, which is 4+1
// for the title plus 4+2 for the message, then type 1, then each text behind its int32 length.
TEST(BackendMessageTest, WireFormOfEachKindOfMessage) {
  ProgressMessage half, full, almost;
  half.progress = 500;
  ErrorMessage error, empty_error;
  error.title = "A";
  error.message = "bc";
  TaskStartMessage task;
  task.task_id = 7;
  SectionStartMessage section;
  section.section_id = 1;
  WorkloadStartMessage workload;
  workload.workload_id = 1111;
  struct Case {
    const char* what;
    const BackendMessage& message;
    std::string bytes;
  };
  // 1111 is 0x0457, so the workload id goes out low byte first as 57 04 00 00, just as 500 goes
  // out as F4 01 00 00.
  const Case cases[] = {
      {"progress 500", half, "\x04\0\0\0\x02\0\0\0\xF4\x01\0\0"s},
      {"benchmark finish", BenchmarkFinishMessage(), "\0\0\0\0\x04\0\0\0"s},
      {"error A, bc", error, "\x0B\0\0\0\x01\0\0\0\x01\0\0\0A\x02\0\0\0bc"s},
      {"error with two empty texts", empty_error, "\x08\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0"s},
      {"cancel", CancelMessage(), "\0\0\0\0\0\0\0\0"s},
      {"task start: the id only", task, "\x04\0\0\0\x05\0\0\0\x07\0\0\0"s},
      {"section start: the id only", section, "\x04\0\0\0\x07\0\0\0\x01\0\0\0"s},
      {"workload start: the id only", workload, "\x04\0\0\0\x09\0\0\0\x57\x04\0\0"s},
      {"reference timer stop", ReferenceTimerStopMessage(), "\0\0\0\0\x0D\0\0\0"s},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_bytes(c.message), c.bytes) << c.what;
}

TEST(BackendMessageTest, DecodeFillsTheFieldsOfItsOwnType) {
  ErrorMessage sent;
  sent.title = "Benchmark failed";
  // The tab and the non-ASCII bytes in the message show that a text round-trips byte for byte.
  sent.message = "tab\tand \xC3\xA9";
  Received frame(frame_bytes(sent));
  ErrorMessage error;
  ASSERT_TRUE(error.decode(frame.get()));
  EXPECT_EQ(error.title, sent.title);
  EXPECT_EQ(error.message, sent.message);

  // Bytes after the last field are ignored.
  Received longer("\x08\0\0\0\x02\0\0\0\xE8\x03\0\0more"s);
  ProgressMessage progress;
  EXPECT_TRUE(progress.decode(longer.get()));
  EXPECT_EQ(progress.progress, 1000);

  WorkloadStartMessage wrong_type;
  try {
    // A type mismatch is not reported through the return value: decode throws CheckException when
    // the frame's type differs from the message's own.
    static_cast<void>(wrong_type.decode(frame.get()));
    ADD_FAILURE() << "a frame of type 1 decoded as type 9";
  } catch (const CheckException& e) {
    EXPECT_TRUE(std::string(e.what()).ends_with(" message_type() == message->message_type() check failed"))
        << e.what();
  }
}

// A message class whose table holds a kind that neither side knows.
class StrangeMessage final : public BackendMessage {
 public:
  // Borrowing the progress type lets a type 2 frame pass decode's type check and fail only on the
  // element kind.
  StrangeMessage() : BackendMessage(kProgressMessage) {}
  const std::vector<BackendMessageElement>& elements() const override {
    static const std::vector<BackendMessageElement> table = {
        {3, [](BackendMessage* message) -> void* { return &static_cast<StrangeMessage*>(message)->field; }}};
    return table;
  }
  int32_t field = 0;
};

TEST(BackendMessageTest, ElementOfAnUnknownKindIsAProgrammingError) {
  // Returns the CheckException text, or a marker when nothing throws, so a missing failure shows
  // up as a failed expectation.
  auto condition = [](auto call) -> std::string {
    try {
      call();
    } catch (const CheckException& e) {
      return e.what();
    }
    return "(no error)";
  };
  StrangeMessage strange;
  EXPECT_TRUE(condition([&] {
                static_cast<void>(BackendMessage::encode(strange));
              }).ends_with(" false check failed"));
  // A well-formed progress frame, so decode gets as far as the element table.
  Received frame("\x04\0\0\0\x02\0\0\0\x01\0\0\0"s);
  EXPECT_TRUE(
      condition([&] { static_cast<void>(strange.decode(frame.get())); }).ends_with(" false check failed"));
}

TEST(BackendMessageTest, ShortOrHostilePayloadsLeaveTheMissingFieldsAtTheirDefaults) {
  struct Case {
    const char* what;
    std::string frame;
    std::string title, message;  // what an ErrorMessage decodes to
  };
  // Each declared payload length matches the bytes that follow, so only the lengths inside are
  // short or out of range: E8 03 asks for 1000 title bytes when one remains, and FF FF FF 7F asks
  // for 2147483647 bytes when none remain.
  const Case cases[] = {
      {"no payload", "\0\0\0\0\x01\0\0\0"s, "", ""},
      {"a length prefix cut short", "\x02\0\0\0\x01\0\0\0\x01\0"s, "", ""},
      {"a title longer than the payload", "\x05\0\0\0\x01\0\0\0\xE8\x03\0\0A"s, "", ""},
      {"a negative length",
       "\x05\0\0\0\x01\0\0\0\xFF\xFF\xFF\xFF"
       "A"s,
       "", ""},
      {"a length of 2 GiB - 1", "\x04\0\0\0\x01\0\0\0\xFF\xFF\xFF\x7F"s, "", ""},
      {"the title, then a cut message", "\x07\0\0\0\x01\0\0\0\x01\0\0\0A\x05\0"s, "A", ""},
  };
  for (const Case& c : cases) {
    Received frame(c.frame);
    ErrorMessage error;
    // decode returns false but keeps what it read before the failure, as the last case shows: its
    // title is A and its message stays empty.
    EXPECT_FALSE(error.decode(frame.get())) << c.what;
    EXPECT_EQ(error.title, c.title) << c.what;
    EXPECT_EQ(error.message, c.message) << c.what;
  }
  // An empty progress payload leaves the field at its default of -1.
  Received empty_progress("\0\0\0\0\x02\0\0\0"s);
  ProgressMessage progress;
  EXPECT_FALSE(progress.decode(empty_progress.get()));
  EXPECT_EQ(progress.progress, -1);
}

TEST(BackendMessageTest, DocumentMessageCarriesAGenuineDocumentWhole) {
  base::ScopedRef<BenchmarkDocument> original = testing::sample_document();
  BenchmarkDocumentMessage sent;
  sent.document = original->binary();
  // Zero bytes in the payload make sure an encoding that stopped at the first zero byte would fail
  // the comparisons below.
  ASSERT_NE(sent.document.find('\0'), std::string::npos) << "the binary form holds zero bytes";

  Received frame(frame_bytes(sent));
  EXPECT_EQ(frame.get()->message_type(), kBenchmarkDocumentMessage);
  BenchmarkDocumentMessage received;
  ASSERT_TRUE(received.decode(frame.get()));
  ASSERT_EQ(received.document, sent.document);
  // Parsing the received bytes and comparing the checksum and JSON shows the document crosses the
  // frame unchanged and still passes genuine().
  base::ScopedRef<BenchmarkDocument> decoded(BenchmarkDocument::from_binary(received.document));
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_TRUE(decoded->genuine());
  EXPECT_EQ(decoded->checksum_value(), original->checksum_value());
  EXPECT_EQ(decoded->json(), original->json());
}

}  // namespace
}  // namespace tarvo
