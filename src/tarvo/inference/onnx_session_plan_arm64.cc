/*
 * Gives the QNN plan only for backend 5 with a float16 or int8 model; every other option set gets
 * the default plan.
 */
#include "tarvo/inference/data_type.h"
#include "tarvo/inference/onnx_interpreter.h"

namespace tarvo {
namespace internal {

SessionPlan session_plan(const InterpreterOptions& options) {
  const bool half_or_quantized = options.data_type == kDataTypeFloat16 || options.data_type == kDataTypeInt8;
  return options.backend == 5 && half_or_quantized ? SessionPlan::kQnn : SessionPlan::kDefault;
}

}  // namespace internal
}  // namespace tarvo
