// tarvo::OpenVINOInterpreter: the Interpreter of framework 4, OpenVINO, on
// its CPU, GPU or NPU device. Compiled only in builds that have OpenVINO
// (openvino_runtime.h is what the rest of the system sees).
//
// initialize() puts the model on disk (OpenVINOModelFiles), takes the
// device id of options.device from discovery, plans the compilation
// (plan_openvino_compile: float32 fallback, precision hint, NPU settings),
// reads the model, describes its ports and compiles it with one inference
// request. Buffers made with this interpreter hold OpenVINO tensors (host
// tensors of the device's context on a GPU or NPU), so run() only binds
// them and infers. OpenVINO's failures are its own exceptions.

#ifndef TARVO_INFERENCE_OPENVINO_INTERPRETER_H_
#define TARVO_INFERENCE_OPENVINO_INTERPRETER_H_

#include <memory>
#include <string>
#include <vector>

#include <openvino/openvino.hpp>

#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/openvino_plan.h"
#include "tarvo/inference/openvino_runtime.h"

namespace tarvo {

// The memory of a buffer: one OpenVINO tensor, held until the buffer goes.
class OVTensorWrapper : public TensorBuffer::InterpreterAbstraction {
 public:
  explicit OVTensorWrapper(ov::Tensor tensor) : tensor_(std::move(tensor)) {}
  void* data() override { return tensor_.data(); }
  ov::Tensor& tensor() { return tensor_; }

 private:
  ov::Tensor tensor_;
};

class OpenVINOInterpreter : public Interpreter {
 public:
  explicit OpenVINOInterpreter(const InterpreterOptions& options);
  ~OpenVINOInterpreter() override;

  bool initialize() override;
  // Throws std::invalid_argument for buffers that do not match the model or
  // were not made with this interpreter.
  bool run(const std::vector<TensorBuffer*>& inputs, const std::vector<TensorBuffer*>& outputs) override;
  std::unique_ptr<TensorBuffer::InterpreterAbstraction> create_abstraction(
      const TensorDescription& description) override;

 private:
  // Members go in reverse: request, compiled model, model, core, and the
  // model files last.
  std::unique_ptr<OpenVINOModelFiles> files_;
  ov::Core core_;
  std::shared_ptr<ov::Model> model_;
  ov::CompiledModel compiled_model_;
  ov::InferRequest request_;
  bool is_gpu_ = false;
  bool is_npu_ = false;
};

// The probe over an OpenVINO core.
class OVCoreProbe : public OpenVINOProbe {
 public:
  explicit OVCoreProbe(ov::Core& core) : core_(core) {}
  std::vector<std::string> available_devices() override;
  std::string full_device_name(const std::string& device) override;
  uint32_t npu_driver_version(const std::string& device) override;
  std::vector<std::string> optimization_capabilities(const std::string& device) override;
  std::vector<std::string> supported_properties(const std::string& device) override;

 private:
  ov::Core& core_;
};

}  // namespace tarvo

#endif  // TARVO_INFERENCE_OPENVINO_INTERPRETER_H_
