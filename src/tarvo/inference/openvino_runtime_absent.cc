// The OpenVINO factories of a build without OpenVINO (CMake compiles this
// file only when it found no OpenVINO; openvino_interpreter.cc takes its
// place otherwise).

#include "tarvo/inference/openvino_runtime.h"

namespace tarvo {

std::unique_ptr<OpenVINOProbe> make_openvino_probe() { return nullptr; }

std::unique_ptr<Interpreter> make_openvino_interpreter(const InterpreterOptions& /*options*/) {
  return nullptr;
}

}  // namespace tarvo
