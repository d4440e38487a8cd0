// The plumbing between ONNX Runtime's C API and our code: the function table
// of the API version we are written against, ONNXException, the one place
// where a failed call's OrtStatus becomes that exception, and one owner type
// per ONNX Runtime object we create.
//
//   OrtEnvOwner env;
//   ORT_CHECK(ort->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "tarvo", env.out()),
//             "ort_->CreateEnv(ORT_LOGGING_LEVEL_WARNING, \"tarvo\", &env_)");
//
// The second argument of ORT_CHECK is the call as the exception names it.

#ifndef TARVO_INFERENCE_ONNX_RUNTIME_H_
#define TARVO_INFERENCE_ONNX_RUNTIME_H_

#include <onnxruntime_c_api.h>

#include <cstddef>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {

inline constexpr int kOrtApiVersion = 22;

// A failed ONNX Runtime call, or an ONNX Runtime that cannot serve us. Every
// exception made from a text or a call writes its message as an ERROR
// record; copies write nothing.
class ONNXException : public std::exception {
 public:
  // The message as given.
  explicit ONNXException(std::string message);
  // "<file>:<line> <call> check failed".
  ONNXException(const char* call, const char* file, int line);
  ONNXException(const ONNXException& other) = default;
  ~ONNXException() override;

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The function table of kOrtApiVersion, looked up once per process; null
// when the loaded library does not offer that version.
const OrtApi* onnx_api();

// Does nothing for a null status. Otherwise writes the status's error text
// as an ERROR record at file:line, releases the status and throws
// ONNXException(call, file, line).
void check_status(OrtStatus* status, const char* call, const char* file, int line);

#define ORT_CHECK(status_expression, call_text) \
  ::tarvo::check_status((status_expression), (call_text), __FILE__, __LINE__)

// Owns one ONNX Runtime object and releases it with the table's Release
// function for its type. out() releases what is held and gives the slot for
// a creating call to fill.
template <typename T, auto Release>
class OrtOwner {
 public:
  OrtOwner() = default;
  explicit OrtOwner(T* object) : object_(object) {}
  OrtOwner(OrtOwner&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  OrtOwner& operator=(OrtOwner&& other) noexcept {
    reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~OrtOwner() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T** out() {
    reset();
    return &object_;
  }
  void reset(T* object = nullptr) {
    if (object_ != nullptr) (onnx_api()->*Release)(object_);
    object_ = object;
  }

 private:
  T* object_ = nullptr;
};

using OrtEnvOwner = OrtOwner<OrtEnv, &OrtApi::ReleaseEnv>;
using OrtSessionOptionsOwner = OrtOwner<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>;
using OrtSessionOwner = OrtOwner<OrtSession, &OrtApi::ReleaseSession>;
using OrtMemoryInfoOwner = OrtOwner<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>;
using OrtValueOwner = OrtOwner<OrtValue, &OrtApi::ReleaseValue>;
using OrtTypeInfoOwner = OrtOwner<OrtTypeInfo, &OrtApi::ReleaseTypeInfo>;
using OrtStatusOwner = OrtOwner<OrtStatus, &OrtApi::ReleaseStatus>;

// A row of tensor values laid out as Run wants them, each released when it
// is replaced and when the list goes.
class OrtValueList {
 public:
  OrtValueList() = default;
  OrtValueList(const OrtValueList&) = delete;
  OrtValueList& operator=(const OrtValueList&) = delete;
  ~OrtValueList();

  // Appends an empty slot.
  void append_empty() { values_.push_back(nullptr); }
  // Releases the value in slot i and gives the slot for a creating call.
  OrtValue** out(size_t i);
  OrtValue** data() { return values_.data(); }
  const OrtValue* const* const_data() const { return values_.data(); }
  size_t size() const { return values_.size(); }
  const OrtValue* operator[](size_t i) const { return values_[i]; }

 private:
  std::vector<OrtValue*> values_;
};

}  // namespace tarvo

#endif  // TARVO_INFERENCE_ONNX_RUNTIME_H_
