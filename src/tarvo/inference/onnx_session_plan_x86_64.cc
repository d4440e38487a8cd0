/*
 * Gives the DirectML plan for backend 2 and the default plan for every other backend.
 */
#include "tarvo/inference/onnx_interpreter.h"

namespace tarvo {
namespace internal {

SessionPlan session_plan(const InterpreterOptions& options) {
  return options.backend == 2 ? SessionPlan::kDirectML : SessionPlan::kDefault;
}

}  // namespace internal
}  // namespace tarvo
