/*
 * Implements the table-driven encoding and decoding of backend messages. Each message class
 * returns, from elements(), a function-local static table built once, whose rows pair a field kind
 * with an accessor that two templates make from a member pointer. encode walks the table and
 * appends each field to a fresh frame, stopping at the first failed write and then throwing.
 * decode walks the same table and reads the fields back in order from the frame's start, returning
 * false at the first read that fails.
 */
#include "tarvo/backend/backend_message.h"

#include <fmt/format.h>

#include "base/error.h"
#include "tarvo/error.h"

namespace tarvo {
namespace {

// The member pointer is a template argument, so the lambda captures nothing and converts to the
// plain function pointer the element holds; the static_cast is only right for messages of class M,
// the class that owns the table.
template <typename M, int32_t M::*kField>
BackendMessageElement int32_element() {
  return {BackendMessageElement::kInt32,
          [](BackendMessage* message) -> void* { return &(static_cast<M*>(message)->*kField); }};
}

template <typename M, std::string M::*kField>
BackendMessageElement string_element() {
  return {BackendMessageElement::kString,
          [](BackendMessage* message) -> void* { return &(static_cast<M*>(message)->*kField); }};
}

}  // namespace

// The shared table of every payload-free class: encode writes only the type, and decode reads
// nothing and returns true.
const std::vector<BackendMessageElement>& BackendMessage::no_elements() {
  static const std::vector<BackendMessageElement> table;
  return table;
}

std::unique_ptr<base::ipc::Message> BackendMessage::encode(const BackendMessage& message) {
  auto frame = std::make_unique<base::ipc::Message>();
  // The accessors hand out writable addresses; encoding only reads them.
  auto* source = const_cast<BackendMessage*>(&message);
  // The type is written first; if it fails, the loop breaks at once and the throw below follows.
  bool written = frame->set_message_type(message.message_type());
  for (const BackendMessageElement& element : message.elements()) {
    // After a failed write no further field is appended, so a frame is never built past a partial
    // field.
    if (!written) break;
    switch (element.kind) {
      case BackendMessageElement::kInt32:
        written = frame->write_int32(*static_cast<const int32_t*>(element.accessor(source)));
        break;
      case BackendMessageElement::kString:
        written = frame->write_string(*static_cast<const std::string*>(element.accessor(source)));
        break;
      default:
        TARVO_CHECK(false);
    }
  }
  if (!written) {
    BASE_THROW_RUNTIME_ERROR(fmt::format(
        "Unable to encode backend message {}: its payload does not fit a frame", message.message_type()));
  }
  return frame;
}

bool BackendMessage::decode(const base::ipc::Message* message) {
  TARVO_CHECK(message != nullptr);
  TARVO_CHECK(message_type() == message->message_type());
  // A null iterator starts at the beginning of the payload, and each read moves it forward, so
  // fields must be read in the same table order encode wrote them.
  base::Pickle::Iterator position = nullptr;
  for (const BackendMessageElement& element : elements()) {
    bool read = false;
    // A failed read leaves its field as it was.
    switch (element.kind) {
      case BackendMessageElement::kInt32:
        read = message->read_int32(position, static_cast<int32_t*>(element.accessor(this)));
        break;
      case BackendMessageElement::kString:
        read = message->read_string(position, static_cast<std::string*>(element.accessor(this)));
        break;
      default:
        TARVO_CHECK(false);
    }
    // For example, a task start frame with an empty payload fails at its one field, so task_id
    // stays -1.
    if (!read) return false;
  }
  return true;
}

// Title comes before message on the wire; swapping these rows would swap the two strings between
// sender and receiver.
const std::vector<BackendMessageElement>& ErrorMessage::elements() const {
  static const std::vector<BackendMessageElement> table = {
      string_element<ErrorMessage, &ErrorMessage::title>(),
      string_element<ErrorMessage, &ErrorMessage::message>()};
  return table;
}

const std::vector<BackendMessageElement>& ProgressMessage::elements() const {
  static const std::vector<BackendMessageElement> table = {
      int32_element<ProgressMessage, &ProgressMessage::progress>()};
  return table;
}

const std::vector<BackendMessageElement>& TaskStartMessage::elements() const {
  static const std::vector<BackendMessageElement> table = {
      int32_element<TaskStartMessage, &TaskStartMessage::task_id>()};
  return table;
}

const std::vector<BackendMessageElement>& SectionStartMessage::elements() const {
  static const std::vector<BackendMessageElement> table = {
      int32_element<SectionStartMessage, &SectionStartMessage::section_id>()};
  return table;
}

const std::vector<BackendMessageElement>& WorkloadStartMessage::elements() const {
  static const std::vector<BackendMessageElement> table = {
      int32_element<WorkloadStartMessage, &WorkloadStartMessage::workload_id>()};
  return table;
}

const std::vector<BackendMessageElement>& BenchmarkDocumentMessage::elements() const {
  static const std::vector<BackendMessageElement> table = {
      string_element<BenchmarkDocumentMessage, &BenchmarkDocumentMessage::document>()};
  return table;
}

}  // namespace tarvo
