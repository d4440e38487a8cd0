/*
 * Runs a model through the ONNX Runtime C API. The constructor fetches the API table and the
 * default allocator. initialize creates the environment, the session options shaped by
 * session_plan, and the session, from either a mapped archive asset or a user's file. It then
 * reads each input and output twice: once as a TensorDescription with an int shape and row-major
 * strides for callers, once as int64 dimensions and element type for ONNX Runtime, with an empty
 * value slot beside it. run wraps the caller's buffers as tensors over their own memory and passes
 * them, with the stored names, to Run, which writes the outputs in place.
 */
#include "tarvo/inference/onnx_interpreter.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "base/asset_manager.h"
#include "base/gadget/processor/compute_threads.h"
#include "base/logging.h"
#include "tarvo/inference/directml_provider.h"

namespace tarvo {
namespace internal {

// Every ONNX Runtime status goes through ORT_CHECK, whose second argument is text naming the call.
void configure_session_options(const OrtApi* ort, OrtSessionOptions* session_options,
                               const InterpreterOptions& options) {
  switch (session_plan(options)) {
    case SessionPlan::kDirectML:
      ORT_CHECK(ort->DisableMemPattern(session_options), "ort_->DisableMemPattern(session_options_)");
      ORT_CHECK(ort->SetSessionExecutionMode(session_options, ExecutionMode::ORT_SEQUENTIAL),
                "ort_->SetSessionExecutionMode(session_options_, ExecutionMode::ORT_SEQUENTIAL)");
      if (options.data_type == kDataTypeInt8) {
        ORT_CHECK(ort->AddSessionConfigEntry(session_options, "session.disable_quant_qdq", "1"),
                  "ort_->AddSessionConfigEntry(session_options_, \"session.disable_quant_qdq\", \"1\")");
      }
      // The adapter index is the catalogue's device index; where DirectML is absent this returns a
      // not-implemented status, so the DirectML plan fails here.
      ORT_CHECK(append_directml_provider(ort, session_options, options.device),
                "OrtSessionOptionsAppendExecutionProvider_DML(session_options_, options_.device)");
      return;
    case SessionPlan::kQnn: {
      ORT_CHECK(ort->SetSessionGraphOptimizationLevel(session_options, ORT_ENABLE_BASIC),
                "ort_->SetSessionGraphOptimizationLevel(session_options_, ORT_ENABLE_BASIC)");
      // ONNX Runtime takes the QNN options as two parallel arrays of C strings, with key i paired
      // with value i; both vectors live until the append call returns.
      std::vector<const char*> options_keys;
      std::vector<const char*> options_values;
      for (const auto& option : kQnnProviderOptions) {
        options_keys.push_back(option[0]);
        options_values.push_back(option[1]);
      }
      ORT_CHECK(ort->SessionOptionsAppendExecutionProvider(session_options, "QNN", options_keys.data(),
                                                           options_values.data(), options_keys.size()),
                "ort_->SessionOptionsAppendExecutionProvider(session_options_, \"QNN\", options_keys.data(), "
                "options_values.data(), options_keys.size())");
      return;
    }
    case SessionPlan::kDefault:
    default:
      // Only the CPU backend gets an explicit thread count; the default plan with any other
      // backend leaves the options as they were created.
      if (options.backend == 1) {
        // ONNX Runtime's own choice of intra-op threads can be one on a
        // machine whose processors it does not recognise; the benchmark
        // measures every physical core the process may use. More threads
        // than the CPUs it may run on spin against each other.
        const gadget::ComputeThreads threads = gadget::compute_threads(options.cores);
        ORT_CHECK(ort->SetIntraOpNumThreads(session_options, threads.count),
                  "ort_->SetIntraOpNumThreads(session_options_, threads)");
        LOG(INFO) << "ONNX Runtime intra-op threads " << threads.count << " (" << threads.reason() << ")";
      }
      return;
  }
}

// Maps ONNX element types to the workload's DataType; only float, int8, int32 and float16 have
// one, and any other type trips BASE_ASSERT.
int data_type_of(ONNXTensorElementDataType element_type) {
  switch (element_type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
      return kDataTypeFloat32;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
      return kDataTypeInt8;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
      return kDataTypeInt32;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
      return kDataTypeFloat16;
    default:
      BASE_ASSERT(false);
      return 0;
  }
}

}  // namespace internal

ONNXInterpreter::ONNXInterpreter(const InterpreterOptions& options)
    : Interpreter(options), api_base_(OrtGetApiBase()) {
  LOG(INFO) << "ONNX Runtime library version " << api_base_->GetVersionString();
  ort_ = api_base_->GetApi(kOrtApiVersion);
  // GetApi gives null when the loaded library does not provide API version kOrtApiVersion, so such
  // a library fails here, before any session exists.
  if (ort_ == nullptr)
    throw ONNXException(fmt::format("Unable to load ONNX Runtime API version {}", kOrtApiVersion));
  // This allocator later frees the input and output names read in read_descriptions.
  ORT_CHECK(ort_->GetAllocatorWithDefaultOptions(&allocator_),
            "ort_->GetAllocatorWithDefaultOptions(&allocator_)");
}

// The members go in reverse order: tensor values, then the session that ran
// them, its options, and the environment last.
ONNXInterpreter::~ONNXInterpreter() = default;

bool ONNXInterpreter::initialize() {
  // A session marks a completed initialize, so a second call throws before any state is replaced.
  if (session_) throw std::logic_error("ONNXInterpreter::initialize() called twice");
  // Held until the session has read the bytes: the model inside the mapped
  // archive file where it can be mapped, so that no copy of it is made.
  std::shared_ptr<base::Asset> asset;
  // An empty model_path selects the archive asset; with a user path the asset stays null and the
  // session reads the file itself.
  if (options_.model_path.empty()) asset = base::AssetManager::instance().map(options_.model_asset);

  ORT_CHECK(ort_->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "tarvo", env_.out()),
            "ort_->CreateEnv(ORT_LOGGING_LEVEL_WARNING, \"tarvo\", &env_)");
  ORT_CHECK(ort_->CreateSessionOptions(session_options_.out()),
            "ort_->CreateSessionOptions(&session_options_)");
  // Failures here, such as the DirectML append, throw before session_ is set, so run keeps
  // refusing.
  internal::configure_session_options(ort_, session_options_.get(), options_);
  if (asset) {
    ORT_CHECK(ort_->CreateSessionFromArray(env_.get(), asset->data(), asset->size(), session_options_.get(),
                                           session_.out()),
              "ort_->CreateSessionFromArray(env_, asset->data, asset->length, session_options_, &session_)");
  } else {
    ORT_CHECK(
        ort_->CreateSession(env_.get(), options_.model_path.c_str(), session_options_.get(), session_.out()),
        "ort_->CreateSession(env_, options_.model_path.c_str(), session_options_, &session_)");
  }

  // The descriptions are read only after the session exists, because every query goes through
  // session_; inputs and outputs share the same code, differing only in the getters passed.
  read_descriptions(ort_->SessionGetInputCount, ort_->SessionGetInputTypeInfo, ort_->SessionGetInputName,
                    "input", &input_descriptions_);
  read_descriptions(ort_->SessionGetOutputCount, ort_->SessionGetOutputTypeInfo, ort_->SessionGetOutputName,
                    "output", &output_descriptions_);
  read_onnx_descriptions(ort_->SessionGetInputCount, ort_->SessionGetInputTypeInfo, "input",
                         &input_onnx_descriptions_, &input_tensors_);
  read_onnx_descriptions(ort_->SessionGetOutputCount, ort_->SessionGetOutputTypeInfo, "output",
                         &output_onnx_descriptions_, &output_tensors_);
  // These pointers point into the descriptions' strings, so the description vectors must not grow
  // or be replaced while run uses the names.
  for (const TensorDescription& description : input_descriptions_)
    input_names_.push_back(description.name().c_str());
  for (const TensorDescription& description : output_descriptions_)
    output_names_.push_back(description.name().c_str());
  return true;
}

size_t ONNXInterpreter::read_count(CountFn count_fn) {
  size_t count = 0;
  ORT_CHECK(count_fn(session_.get(), &count), "count_fn(session_, &count)");
  return count;
}

ONNXInterpreter::OnnxDescription ONNXInterpreter::read_tensor_info(TypeInfoFn type_info_fn, size_t i,
                                                                   const char* kind) {
  OrtTypeInfoOwner type_info;
  // The type information owns tensor_info, so everything needed is copied out before type_info is
  // released on return.
  ORT_CHECK(type_info_fn(session_.get(), i, type_info.out()), "type_info_fn(session_, i, &type_info)");
  // Owned by the type information.
  const OrtTensorTypeAndShapeInfo* tensor_info = nullptr;
  ORT_CHECK(ort_->CastTypeInfoToTensorInfo(type_info.get(), &tensor_info),
            "ort_->CastTypeInfoToTensorInfo(type_info, &tensor_info)");
  // Sequences, maps and optional values have no tensor information.
  if (tensor_info == nullptr) throw ONNXException(fmt::format("Model {} {} is not a tensor", kind, i));
  ONNXTensorElementDataType element_type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  ORT_CHECK(ort_->GetTensorElementType(tensor_info, &element_type),
            "ort_->GetTensorElementType(tensor_info, &element_type)");
  size_t dimensions_count = 0;
  ORT_CHECK(ort_->GetDimensionsCount(tensor_info, &dimensions_count),
            "ort_->GetDimensionsCount(tensor_info, &dimensions_count)");
  // ONNX Runtime reports a dimension the model leaves unknown as -1, and it is copied as is.
  std::vector<int64_t> dimensions(dimensions_count);
  ORT_CHECK(ort_->GetDimensions(tensor_info, dimensions.data(), dimensions_count),
            "ort_->GetDimensions(tensor_info, dimensions.data(), dimensions_count)");
  return {std::move(dimensions), element_type};
}

void ONNXInterpreter::read_descriptions(CountFn count_fn, TypeInfoFn type_info_fn, NameFn name_fn,
                                        const char* kind, std::vector<TensorDescription>* descriptions) {
  const size_t count = read_count(count_fn);
  for (size_t i = 0; i < count; ++i) {
    auto [dimensions, element_type] = read_tensor_info(type_info_fn, i, kind);
    char* allocated_name = nullptr;
    ORT_CHECK(name_fn(session_.get(), i, allocator_, &allocated_name),
              "name_fn(session_, i, allocator_, &name)");
    // Copied before the name is freed with the same allocator that produced it.
    std::string name(allocated_name);
    allocator_->Free(allocator_, allocated_name);

    std::vector<int> shape;
    for (int64_t dimension : dimensions) {
      // Each dimension must fit an int: 3000000000, for example, throws with the tensor's name,
      // while -1 passes.
      if (dimension < INT_MIN || dimension > INT_MAX)
        throw ONNXException(
            fmt::format("Model {} \"{}\" has the dimension {}, beyond 32 bits", kind, name, dimension));
      shape.push_back(static_cast<int>(dimension));
    }
    std::vector<int> strides = row_major_strides(shape);
    descriptions->emplace_back(std::move(name), static_cast<int>(i), internal::data_type_of(element_type),
                               std::move(shape), std::move(strides));
  }
}

void ONNXInterpreter::read_onnx_descriptions(CountFn count_fn, TypeInfoFn type_info_fn, const char* kind,
                                             std::vector<OnnxDescription>* descriptions,
                                             OrtValueList* tensors) {
  // Reads the type information again, keeping the int64 dimensions and element type in the form
  // CreateTensorWithDataAsOrtValue takes them.
  const size_t count = read_count(count_fn);
  for (size_t i = 0; i < count; ++i) {
    descriptions->push_back(read_tensor_info(type_info_fn, i, kind));
    // One empty slot per tensor, so run can create tensor i in slot i without resizing.
    tensors->append_empty();
  }
}

void ONNXInterpreter::wrap_buffers(const OrtMemoryInfo* memory_info,
                                   const std::vector<TensorBuffer*>& buffers,
                                   const std::vector<OnnxDescription>& descriptions, OrtValueList* tensors,
                                   const char* call) {
  // Buffers and descriptions are paired by position; run has already checked that their counts
  // match.
  for (size_t i = 0; i < buffers.size(); ++i) {
    const auto& [shape, element_type] = descriptions[i];
    // The tensor reads and writes the buffer's own memory without a copy, so the buffer must
    // outlive the Run that follows.
    ORT_CHECK(ort_->CreateTensorWithDataAsOrtValue(memory_info, buffers[i]->data(),
                                                   static_cast<size_t>(buffers[i]->bytes()), shape.data(),
                                                   shape.size(), element_type, tensors->out(i)),
              call);
  }
}

bool ONNXInterpreter::run(const std::vector<TensorBuffer*>& inputs,
                          const std::vector<TensorBuffer*>& outputs) {
  // session_ is set only when initialize created it, so run refuses after a failed initialize or
  // none.
  if (!session_) throw std::logic_error("ONNXInterpreter::run() before a successful initialize()");
  if (inputs.size() != input_onnx_descriptions_.size() ||
      outputs.size() != output_onnx_descriptions_.size()) {
    // A model with 1 input and 2 outputs given 1 and 1 buffers throws "The model takes 1 input and
    // 2 output buffers; run() was given 1 and 1".
    throw std::invalid_argument(fmt::format(
        "The model takes {} input and {} output buffers; run() was given {} and {}",
        input_onnx_descriptions_.size(), output_onnx_descriptions_.size(), inputs.size(), outputs.size()));
  }
  auto is_null = [](const TensorBuffer* buffer) { return buffer == nullptr; };
  // Null buffers are refused before any tensor is created, because wrap_buffers reads through each
  // pointer.
  if (std::any_of(inputs.begin(), inputs.end(), is_null) ||
      std::any_of(outputs.begin(), outputs.end(), is_null))
    throw std::invalid_argument("run() was given a null buffer");

  // Describes the caller's buffers as CPU memory; it is made afresh on each run and released when
  // run returns.
  OrtMemoryInfoOwner memory_info;
  ORT_CHECK(ort_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, memory_info.out()),
            "ort_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory_info)");
  wrap_buffers(memory_info.get(), inputs, input_onnx_descriptions_, &input_tensors_,
               "ort_->CreateTensorWithDataAsOrtValue(memory_info, inputs[i]->data(), inputs[i]->bytes(), "
               "input_onnx_descriptions_[i].first.data(), input_onnx_descriptions_[i].first.size(), "
               "input_onnx_descriptions_[i].second, &input_tensors_[i])");
  wrap_buffers(memory_info.get(), outputs, output_onnx_descriptions_, &output_tensors_,
               "ort_->CreateTensorWithDataAsOrtValue(memory_info, outputs[i]->data(), outputs[i]->bytes(), "
               "output_onnx_descriptions_[i].first.data(), output_onnx_descriptions_[i].first.size(), "
               "output_onnx_descriptions_[i].second, &output_tensors_[i])");
  // No run options are passed. Names and tensors go in description order, and output_tensors_
  // already wrap the caller's output buffers, so results land there.
  ORT_CHECK(
      ort_->Run(session_.get(), nullptr, input_names_.data(), input_tensors_.const_data(),
                input_tensors_.size(), output_names_.data(), output_names_.size(), output_tensors_.data()),
      "ort_->Run(session_, run_options, input_names_.data(), input_tensors_.data(), input_tensors_.size(), "
      "output_names_.data(), output_names_.size(), output_tensors_.data())");
  return true;
}

}  // namespace tarvo
