/*
 * Turns ONNX Runtime's C API statuses into ONNXException and releases value lists. The function
 * table is fetched once into a function-local static, and check_status logs the runtime's own
 * error text before throwing a message built from the call text.
 */
#include "tarvo/inference/onnx_runtime.h"

#include <fmt/format.h>

#include "base/logging.h"

namespace tarvo {

ONNXException::ONNXException(std::string message) : message_(std::move(message)) { LOG(ERROR) << message_; }

ONNXException::ONNXException(const char* call, const char* file, int line)
    : message_(fmt::format("{}:{} {} check failed", base::source_file_text(file), line, call)) {
  LOG(ERROR) << message_;
}

ONNXException::~ONNXException() = default;

const OrtApi* onnx_api() {
  static const OrtApi* const api = OrtGetApiBase()->GetApi(kOrtApiVersion);
  return api;
}

void check_status(OrtStatus* status, const char* call, const char* file, int line) {
  if (status == nullptr) return;
  // The owner releases the status only when the throw below unwinds this frame, so GetErrorMessage
  // still reads a live status.
  OrtStatusOwner owned(status);
  if (LOG_IS_ON(ERROR))
    base::LogMessage(file, line, base::LOG_ERROR).stream() << onnx_api()->GetErrorMessage(status);
  throw ONNXException(call, file, line);
}

OrtValueList::~OrtValueList() {
  for (OrtValue* value : values_) onnx_api()->ReleaseValue(value);
}

OrtValue** OrtValueList::out(size_t i) {
  onnx_api()->ReleaseValue(values_[i]);
  values_[i] = nullptr;
  return &values_[i];
}

}  // namespace tarvo
