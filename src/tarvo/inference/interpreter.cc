/*
 * Holds the options every interpreter shares and picks the ONNX or OpenVINO interpreter by
 * framework id; the base lends no framework memory, so buffers allocate their own.
 */
#include "tarvo/inference/interpreter.h"

#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/onnx_interpreter.h"
#include "tarvo/inference/openvino_runtime.h"

namespace tarvo {

Interpreter::Interpreter(const InterpreterOptions& options) : options_(options) {}

Interpreter::~Interpreter() = default;

std::unique_ptr<TensorBuffer::InterpreterAbstraction> Interpreter::create_abstraction(
    const TensorDescription& /*description*/) {
  return nullptr;
}

std::unique_ptr<Interpreter> create_interpreter(const InterpreterOptions& options) {
  switch (options.framework) {
    case kFrameworkONNX:
      return std::make_unique<ONNXInterpreter>(options);
    case kFrameworkOpenVINO:
      // Null when the build has no OpenVINO, the same answer as for an unknown framework id.
      return make_openvino_interpreter(options);
    default:
      return nullptr;
  }
}

}  // namespace tarvo
