// The messages between the backend program and the desktop program.
//
// Each message is a small value of a class derived from BackendMessage: a
// message type (0 to 13) and up to two payload fields, listed in the class's
// element table. The table drives both directions: encode turns a message
// into a pipe frame (base::ipc::Message), decode fills a message from one,
// so a new field is one more row in its class's table.
//
//   type  class                        payload (table order = wire order)
//   0     CancelMessage                none           desktop -> backend
//   1     ErrorMessage                 title, message (strings)
//   2     ProgressMessage              progress: fraction done x 1000
//   3     BenchmarkStartMessage        none
//   4     BenchmarkFinishMessage       none
//   5     TaskStartMessage             task_id
//   6     TaskFinishMessage            none
//   7     SectionStartMessage          section_id (the name is not sent)
//   8     SectionFinishMessage         none
//   9     WorkloadStartMessage         workload_id (the name is not sent)
//   10    WorkloadFinishMessage        none
//   11    BenchmarkDocumentMessage     document: the binary document form
//   12    ReferenceTimerStartMessage   none
//   13    ReferenceTimerStopMessage    none
//
// Wire form of the payload: the fields in table order with no gaps; an
// int32 is 4 bytes little-endian, a string an int32 byte count and the
// bytes (no terminator, zero bytes kept). ProgressMessage with 500 is the
// frame 04 00 00 00 | 02 00 00 00 | F4 01 00 00.
//
// A receiver reads the frame's type, makes the message of that type (its
// int32 fields -1, its strings empty) and decodes into it:
//
//   ProgressMessage progress;
//   if (!progress.decode(frame)) LOG(WARNING) << "short progress message";
//
// A field that the payload does not hold keeps its default; bytes after the
// last field are ignored. Message 11 is the last message of a run.

#ifndef TARVO_BACKEND_BACKEND_MESSAGE_H_
#define TARVO_BACKEND_BACKEND_MESSAGE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ipc/message.h"

namespace tarvo {

class BackendMessage;

// One payload field of a message class.
struct BackendMessageElement {
  enum Kind : int {
    kInt32 = 1,
    kString = 2,
  };
  int kind;
  // The address of the field in `message`, which is of the class that owns
  // the table: an int32_t for kInt32, a std::string for kString.
  void* (*accessor)(BackendMessage* message);
};

// The message types on the pipe.
enum BackendMessageType : int32_t {
  kCancelMessage = 0,
  kErrorMessage = 1,
  kProgressMessage = 2,
  kBenchmarkStartMessage = 3,
  kBenchmarkFinishMessage = 4,
  kTaskStartMessage = 5,
  kTaskFinishMessage = 6,
  kSectionStartMessage = 7,
  kSectionFinishMessage = 8,
  kWorkloadStartMessage = 9,
  kWorkloadFinishMessage = 10,
  kBenchmarkDocumentMessage = 11,
  kReferenceTimerStartMessage = 12,
  kReferenceTimerStopMessage = 13,
};

// A plain value made on the stack; never deleted through this class.
class BackendMessage {
 public:
  int32_t message_type() const { return message_type_; }
  // The class's payload fields, in wire order.
  virtual const std::vector<BackendMessageElement>& elements() const = 0;

  // A new frame holding the message. Throws std::runtime_error when a field
  // does not fit a frame (the allocator failed or the payload would reach
  // 4 GiB), and tarvo::CheckException ("false") for an element of an
  // unknown kind.
  [[nodiscard]] static std::unique_ptr<base::ipc::Message> encode(const BackendMessage& message);

  // Fills the fields from a frame of this message's type, in table order.
  // Returns false when the payload ends before every field is read (or its
  // length prefix is negative or points past the end): that field and those
  // after it keep their values. Throws tarvo::CheckException
  // ("message_type() == message->message_type()") for a frame of another
  // type, and ("false") for an element of an unknown kind.
  [[nodiscard]] bool decode(const base::ipc::Message* message);

 protected:
  explicit BackendMessage(int32_t message_type) : message_type_(message_type) {}
  BackendMessage(const BackendMessage&) = default;
  BackendMessage& operator=(const BackendMessage&) = default;
  ~BackendMessage() = default;

  // The table of every class without payload.
  static const std::vector<BackendMessageElement>& no_elements();

 private:
  int32_t message_type_;
};

// A message without payload.
template <int32_t kType>
class EmptyBackendMessage final : public BackendMessage {
 public:
  static constexpr int32_t kMessageType = kType;
  EmptyBackendMessage() : BackendMessage(kType) {}
  const std::vector<BackendMessageElement>& elements() const override { return no_elements(); }
};

using CancelMessage = EmptyBackendMessage<kCancelMessage>;
using BenchmarkStartMessage = EmptyBackendMessage<kBenchmarkStartMessage>;
using BenchmarkFinishMessage = EmptyBackendMessage<kBenchmarkFinishMessage>;
using TaskFinishMessage = EmptyBackendMessage<kTaskFinishMessage>;
using SectionFinishMessage = EmptyBackendMessage<kSectionFinishMessage>;
using WorkloadFinishMessage = EmptyBackendMessage<kWorkloadFinishMessage>;
using ReferenceTimerStartMessage = EmptyBackendMessage<kReferenceTimerStartMessage>;
using ReferenceTimerStopMessage = EmptyBackendMessage<kReferenceTimerStopMessage>;

class ErrorMessage final : public BackendMessage {
 public:
  static constexpr int32_t kMessageType = kErrorMessage;
  ErrorMessage() : BackendMessage(kMessageType) {}
  const std::vector<BackendMessageElement>& elements() const override;

  std::string title;
  std::string message;
};

class ProgressMessage final : public BackendMessage {
 public:
  static constexpr int32_t kMessageType = kProgressMessage;
  ProgressMessage() : BackendMessage(kMessageType) {}
  const std::vector<BackendMessageElement>& elements() const override;

  // The run's fraction done times 1000.
  int32_t progress = -1;
};

class TaskStartMessage final : public BackendMessage {
 public:
  static constexpr int32_t kMessageType = kTaskStartMessage;
  TaskStartMessage() : BackendMessage(kMessageType) {}
  const std::vector<BackendMessageElement>& elements() const override;

  int32_t task_id = -1;
};

class SectionStartMessage final : public BackendMessage {
 public:
  static constexpr int32_t kMessageType = kSectionStartMessage;
  SectionStartMessage() : BackendMessage(kMessageType) {}
  const std::vector<BackendMessageElement>& elements() const override;

  int32_t section_id = -1;
};

class WorkloadStartMessage final : public BackendMessage {
 public:
  static constexpr int32_t kMessageType = kWorkloadStartMessage;
  WorkloadStartMessage() : BackendMessage(kMessageType) {}
  const std::vector<BackendMessageElement>& elements() const override;

  int32_t workload_id = -1;
};

class BenchmarkDocumentMessage final : public BackendMessage {
 public:
  static constexpr int32_t kMessageType = kBenchmarkDocumentMessage;
  BenchmarkDocumentMessage() : BackendMessage(kMessageType) {}
  const std::vector<BackendMessageElement>& elements() const override;

  // The result document in the binary document form
  // (BenchmarkDocument::binary, read back with BenchmarkDocument::from_binary).
  std::string document;
};

}  // namespace tarvo

#endif  // TARVO_BACKEND_BACKEND_MESSAGE_H_
