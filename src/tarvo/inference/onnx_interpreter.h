// tarvo::ONNXInterpreter: the Interpreter of framework 3, ONNX Runtime.
//
// initialize() creates an environment (log identifier "tarvo", warnings and
// worse) and a session from the model: the user's file when
// options.model_path is set, else the bytes of the archive asset
// options.model_asset, handed over inside the mapped archive file without a
// copy where the archive can be mapped (AssetManager::map). Backend 1 runs on ONNX Runtime's default CPU
// execution provider with one intra-op thread per physical core the process
// may use (gadget::compute_threads of options.cores) and every other
// session setting left at its default; backend 2 asks for DirectML on
// adapter options.device (see configure_session_options). The session's inputs and outputs become the
// description lists, in the session's order, with dynamic dimensions kept
// as -1.
//
// run() wraps each buffer's memory in a tensor value of the session's own
// element type and shape, without copying, and runs the session; the
// outputs are written straight into the output buffers. Buffers come from
// the workload (create_abstraction is the base's null).
//
// Every failed ONNX Runtime call writes ONNX Runtime's error text as an
// ERROR record and throws ONNXException "<file>:<line> <call> check failed".

#ifndef TARVO_INFERENCE_ONNX_INTERPRETER_H_
#define TARVO_INFERENCE_ONNX_INTERPRETER_H_

#include <onnxruntime_c_api.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/onnx_runtime.h"

namespace tarvo {

class ONNXInterpreter : public Interpreter {
 public:
  // Takes the function table of API version 22, and the default allocator
  // for reading names; throws ONNXException "Unable to load ONNX Runtime API
  // version 22" when the library lacks that version.
  explicit ONNXInterpreter(const InterpreterOptions& options);
  ~ONNXInterpreter() override;

  // Throws std::logic_error when called a second time; a missing asset
  // throws the asset manager's std::runtime_error before any session
  // exists.
  bool initialize() override;
  // Throws std::invalid_argument when the buffers do not match the model (one
  // non-null buffer per input and per output), std::logic_error before a
  // successful initialize().
  bool run(const std::vector<TensorBuffer*>& inputs, const std::vector<TensorBuffer*>& outputs) override;

 private:
  // The session's own shape and element type of one input or output.
  using OnnxDescription = std::pair<std::vector<int64_t>, ONNXTensorElementDataType>;
  using CountFn = decltype(OrtApi::SessionGetInputCount);
  using TypeInfoFn = decltype(OrtApi::SessionGetInputTypeInfo);
  using NameFn = decltype(OrtApi::SessionGetInputName);

  // One TensorDescription per input (or output, by the functions given).
  void read_descriptions(CountFn count_fn, TypeInfoFn type_info_fn, NameFn name_fn, const char* kind,
                         std::vector<TensorDescription>* descriptions);
  // The session's shapes and element types, and one empty tensor slot each.
  void read_onnx_descriptions(CountFn count_fn, TypeInfoFn type_info_fn, const char* kind,
                              std::vector<OnnxDescription>* descriptions, OrtValueList* tensors);
  // Wraps each buffer's memory in slot i of `tensors`, replacing the value
  // there; `call` names the call in the exception.
  void wrap_buffers(const OrtMemoryInfo* memory_info, const std::vector<TensorBuffer*>& buffers,
                    const std::vector<OnnxDescription>& descriptions, OrtValueList* tensors,
                    const char* call);
  OnnxDescription read_tensor_info(TypeInfoFn type_info_fn, size_t i, const char* kind);
  size_t read_count(CountFn count_fn);

  const OrtApiBase* api_base_;
  const OrtApi* ort_;
  OrtAllocator* allocator_ = nullptr;  // ONNX Runtime's default; never released
  OrtEnvOwner env_;
  OrtSessionOptionsOwner session_options_;
  OrtSessionOwner session_;
  OrtValueList input_tensors_;
  OrtValueList output_tensors_;
  std::vector<const char*> input_names_;  // into input_descriptions_
  std::vector<const char*> output_names_;
  std::vector<OnnxDescription> input_onnx_descriptions_;
  std::vector<OnnxDescription> output_onnx_descriptions_;
};

namespace internal {

// What a session asks of ONNX Runtime beyond its defaults, chosen by the
// build's processor (onnx_session_plan_x86_64.cc, onnx_session_plan_arm64.cc):
//
//   build    plan       when
//   x86-64   kDirectML  backend 2
//   ARM64    kQnn       backend 5 at half precision or quantized (DataType 3, 4)
//   both     kDefault   any other case: the CPU execution provider with ONNX
//                       Runtime's defaults, except that backend 1 gets
//                       gadget::compute_threads(options.cores) intra-op
//                       threads: options.cores, at most the CPUs of the
//                       affinity mask and of the cgroup's quota, at least 1
//
// The device index plays no part in the plan.
enum class SessionPlan { kDefault = 0, kDirectML = 1, kQnn = 2 };
SessionPlan session_plan(const InterpreterOptions& options);

// The session settings of the plan. kDirectML, in this order: memory
// patterns off, sequential execution, for quantized models (DataType 4) the
// configuration entry "session.disable_quant_qdq" = "1", then the DirectML
// provider on adapter options.device (on this platform the provider always
// fails). kQnn: the basic graph optimisation level, then the QNN provider
// with kQnnProviderOptions. kDefault on backend 1: the intra-op thread count,
// read from the calling thread's affinity mask and the host's cgroup files
// at this call and written as one INFO record with its reason,
// "ONNX Runtime intra-op threads 2 (8 physical cores, 2 CPUs in the affinity
// mask)" (ComputeThreads::reason). Throws
// ONNXException for a failed call.
void configure_session_options(const OrtApi* ort, OrtSessionOptions* session_options,
                               const InterpreterOptions& options);

// The options of the QNN execution provider, in the order they are passed:
// the HTP (NPU) back end library, its burst performance mode, and
// half-precision arithmetic for float models.
inline constexpr const char* kQnnProviderOptions[3][2] = {
    {"backend_path", "libQnnHtp.so"},
    {"htp_performance_mode", "burst"},
    {"enable_htp_fp16_precision", "1"},
};

// The DataType of an ONNX Runtime element type; a type outside the four
// writes the FATAL record "Assert failed: false. " and gives 0.
int data_type_of(ONNXTensorElementDataType element_type);

}  // namespace internal

}  // namespace tarvo

#endif  // TARVO_INFERENCE_ONNX_INTERPRETER_H_
