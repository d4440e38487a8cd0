// What the rest of the system reaches of OpenVINO, in a form that exists in
// every build. The OpenVINO runtime is optional: a build made without it
// (CMake found no OpenVINO) has no OpenVINO devices and no OpenVINO
// interpreter, and the two factories below give null.

#ifndef TARVO_INFERENCE_OPENVINO_RUNTIME_H_
#define TARVO_INFERENCE_OPENVINO_RUNTIME_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/interpreter.h"

namespace tarvo {

// The questions that device discovery and the interpreter ask of an OpenVINO
// core. Failures are OpenVINO's exceptions.
class OpenVINOProbe {
 public:
  virtual ~OpenVINOProbe() = default;
  // The ids of the available devices ("CPU", "GPU.0", "NPU", ...), in
  // OpenVINO's order.
  virtual std::vector<std::string> available_devices() = 0;
  // The property "FULL_DEVICE_NAME" of a device.
  virtual std::string full_device_name(const std::string& device) = 0;
  // The property "NPU_DRIVER_VERSION" of an NPU device.
  virtual uint32_t npu_driver_version(const std::string& device) = 0;
  // The property "OPTIMIZATION_CAPABILITIES" of a device ("FP32", "FP16", ...).
  virtual std::vector<std::string> optimization_capabilities(const std::string& device) = 0;
  // The names in the property "SUPPORTED_PROPERTIES" of a device.
  virtual std::vector<std::string> supported_properties(const std::string& device) = 0;
};

// A probe over a new OpenVINO core; null in a build without OpenVINO.
std::unique_ptr<OpenVINOProbe> make_openvino_probe();

// A new, uninitialized OpenVINOInterpreter; null in a build without
// OpenVINO.
std::unique_ptr<Interpreter> make_openvino_interpreter(const InterpreterOptions& options);

}  // namespace tarvo

#endif  // TARVO_INFERENCE_OPENVINO_RUNTIME_H_
