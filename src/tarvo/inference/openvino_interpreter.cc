/*
 * Implements the OpenVINO interpreter and the probe over an OpenVINO core. initialize is the one
 * place state is filled: it sets the port descriptions, the GPU and NPU flags, the compiled model
 * and the single infer request. create_abstraction and run both read that state, so buffers must
 * be made and runs started only after initialize returns. The probe borrows a core by reference,
 * and the interpreter hands it its own core so the plan sees the same devices that compile_model
 * later uses.
 */
#include "tarvo/inference/openvino_interpreter.h"

#include <climits>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "tarvo/inference/device_discovery.h"

namespace tarvo {
namespace {

// Dynamic dimensions become -1, and a static length above INT_MAX throws std::length_error naming
// the port; for example, partial shape [?,3,224,224] gives {-1,3,224,224}, with strides from
// row_major_strides over that shape.
TensorDescription describe(const ov::Output<const ov::Node>& port) {
  std::vector<int> shape;
  for (const ov::Dimension& dimension : port.get_partial_shape()) {
    if (dimension.is_dynamic()) {
      shape.push_back(-1);
      continue;
    }
    const int64_t length = dimension.get_length();
    if (length > INT_MAX)
      throw std::length_error(
          fmt::format("Model port \"{}\" has the dimension {}, beyond 32 bits", port.get_any_name(), length));
    shape.push_back(static_cast<int>(length));
  }
  std::vector<int> strides = row_major_strides(shape);
  // The port's index becomes the description's index, which run later relies on to bind buffers by
  // position; the element name must be f32, i32, f16 or i8, or data_type_of_openvino_element
  // asserts.
  return TensorDescription(port.get_any_name(), static_cast<int>(port.get_index()),
                           data_type_of_openvino_element(port.get_element_type().to_string()),
                           std::move(shape), std::move(strides));
}

ov::Tensor& tensor_of(TensorBuffer* buffer, const char* kind, size_t i) {
  // A null buffer and a buffer whose abstraction is not an OVTensorWrapper both take the
  // invalid_argument path.
  auto* wrapper = buffer == nullptr ? nullptr : dynamic_cast<OVTensorWrapper*>(buffer->abstraction());
  if (wrapper == nullptr)
    throw std::invalid_argument(
        fmt::format("The {} buffer {} was not made with the OpenVINO interpreter that runs it", kind, i));
  return wrapper->tensor();
}

}  // namespace

std::unique_ptr<OpenVINOProbe> make_openvino_probe() {
  // The probe owns the core it asks.
  class OwningProbe : public OVCoreProbe {
   public:
    OwningProbe() : OVCoreProbe(core_) {}

   private:
    ov::Core core_;
  };
  return std::make_unique<OwningProbe>();
}

std::unique_ptr<Interpreter> make_openvino_interpreter(const InterpreterOptions& options) {
  return std::make_unique<OpenVINOInterpreter>(options);
}

std::vector<std::string> OVCoreProbe::available_devices() { return core_.get_available_devices(); }

std::string OVCoreProbe::full_device_name(const std::string& device) {
  return core_.get_property(device, ov::device::full_name);
}

uint32_t OVCoreProbe::npu_driver_version(const std::string& device) {
  // Looks the property up by its plain string name and converts the returned ov::Any to uint32_t.
  return core_.get_property(device, "NPU_DRIVER_VERSION").as<uint32_t>();
}

std::vector<std::string> OVCoreProbe::optimization_capabilities(const std::string& device) {
  return core_.get_property(device, ov::device::capabilities);
}

std::vector<std::string> OVCoreProbe::supported_properties(const std::string& device) {
  std::vector<std::string> names;
  for (const ov::PropertyName& name : core_.get_property(device, ov::supported_properties))
    names.push_back(name);
  return names;
}

OpenVINOInterpreter::OpenVINOInterpreter(const InterpreterOptions& options) : Interpreter(options) {}

OpenVINOInterpreter::~OpenVINOInterpreter() = default;

bool OpenVINOInterpreter::initialize() {
  // Made first because the model is read from files_->model_path(); as a member it keeps any
  // written files for the interpreter's lifetime.
  files_ = std::make_unique<OpenVINOModelFiles>(options_);
  const std::string device = openvino_device_id(options_.device);
  std::optional<std::string> cpu_device;
  // The first CPU device found by discovery, if there is one, becomes the plan's float32 fallback.
  if (!openvino_cpu_devices().empty()) cpu_device = openvino_device_id(openvino_cpu_devices().front());
  OVCoreProbe probe(core_);
  const OpenVINOCompilePlan plan = plan_openvino_compile(probe, options_.data_type, device, cpu_device);

  // Set on the plan's device, which can be the CPU fallback rather than the device in options.
  if (!plan.precision_hint.empty())
    core_.set_property(plan.device, ov::hint::inference_precision(ov::element::Type(plan.precision_hint)));
  model_ = core_.read_model(files_->model_path());
  // The const cast selects the const inputs() overload, whose ports have the ov::Output<const
  // ov::Node> type that describe takes.
  for (const ov::Output<const ov::Node>& port : std::const_pointer_cast<const ov::Model>(model_)->inputs())
    input_descriptions_.push_back(describe(port));
  for (const ov::Output<const ov::Node>& port : std::const_pointer_cast<const ov::Model>(model_)->outputs())
    output_descriptions_.push_back(describe(port));

  // Kept for create_abstraction, which takes host tensors from the compiled model's context on a
  // GPU or NPU.
  is_npu_ = plan.is_npu;
  is_gpu_ = plan.is_gpu;
  ov::AnyMap config;
  for (const auto& [key, value] : plan.compile_config) config[key] = value;
  // Turbo is set as a property of the device on the core, outside the compile config, and before
  // compile_model reads it.
  if (plan.npu_turbo) core_.set_property(plan.device, ov::AnyMap{{"NPU_TURBO", true}});
  compiled_model_ = core_.compile_model(model_, plan.device, config);
  // The single request that every run call binds to and infers on.
  request_ = compiled_model_.create_infer_request();
  return true;
}

std::unique_ptr<TensorBuffer::InterpreterAbstraction> OpenVINOInterpreter::create_abstraction(
    const TensorDescription& description) {
  const ov::element::Type type(openvino_element_type(description.data_type()));
  ov::Shape shape(description.shape().begin(), description.shape().end());
  if (!is_gpu_ && !is_npu_) return std::make_unique<OVTensorWrapper>(ov::Tensor(type, shape));
  // On a GPU or NPU the tensor is host memory from the compiled model's context, so this path
  // needs compiled_model_ from initialize.
  return std::make_unique<OVTensorWrapper>(compiled_model_.get_context().create_host_tensor(type, shape));
}

bool OpenVINOInterpreter::run(const std::vector<TensorBuffer*>& inputs,
                              const std::vector<TensorBuffer*>& outputs) {
  // The counts must match exactly; for example, a one-input, one-output model given two inputs
  // throws "...run() was given 2 and 1".
  if (inputs.size() != input_descriptions_.size() || outputs.size() != output_descriptions_.size()) {
    throw std::invalid_argument(
        fmt::format("The model takes {} input and {} output buffers; run() was given {} and {}",
                    input_descriptions_.size(), output_descriptions_.size(), inputs.size(), outputs.size()));
  }
  // Binds by position: inputs[i] goes to the model's i-th input, matching the index describe
  // stored.
  for (size_t i = 0; i < inputs.size(); ++i) request_.set_input_tensor(i, tensor_of(inputs[i], "input", i));
  for (size_t i = 0; i < outputs.size(); ++i)
    request_.set_output_tensor(i, tensor_of(outputs[i], "output", i));
  // Blocks until inference finishes; OpenVINO failures leave as its own exceptions, so reaching
  // the return means success.
  request_.infer();
  return true;
}

}  // namespace tarvo
