// The decisions of the OpenVINO interpreter and of OpenVINO device
// discovery, as plain functions over an OpenVINOProbe: they are compiled and
// tested in every build, with or without the OpenVINO runtime.

#ifndef TARVO_INFERENCE_OPENVINO_PLAN_H_
#define TARVO_INFERENCE_OPENVINO_PLAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/openvino_runtime.h"

namespace tarvo {

// OpenVINO's devices as discovery sorts them. A device index is the
// position in OpenVINO's list, so ids and full_names hold every device
// OpenVINO reports, also those offered on no backend.
struct OpenVINODevices {
  std::vector<std::string> ids;
  std::vector<std::string> full_names;
  std::vector<int> cpu;  // backend 1
  std::vector<int> gpu;  // backend 2
  std::vector<int> npu;  // backend 3
};

// NPUs with an older driver than this are not offered.
inline constexpr uint32_t kMinimumNpuDriverVersion = 2540;

// Asks the probe for every device and its full name and sorts them: an id
// containing "CPU" is a CPU; else one containing "GPU" is offered when its
// full name contains "Intel"; else one containing "NPU" is offered when its
// driver version is at least kMinimumNpuDriverVersion.
OpenVINODevices discover_openvino_devices(OpenVINOProbe& probe);

// "f32", "i32", "f16" or "i8" for DataType 1 to 4; any other value throws
// std::invalid_argument (no OpenVINO tensor can be made for it).
const char* openvino_element_type(int data_type);
// The DataType of an OpenVINO element type name; any other type writes the
// FATAL record "Assert failed: false. " and gives 0.
int data_type_of_openvino_element(std::string_view element_type);

// How the interpreter compiles a model.
struct OpenVINOCompilePlan {
  std::string device;          // the device id to compile for
  std::string precision_hint;  // "f32", "f16", or "" for none
  bool is_gpu = false;
  bool is_npu = false;
  // The compile configuration (NPU only), in order.
  std::vector<std::pair<std::string, std::string>> compile_config;
  bool npu_turbo = false;  // set "NPU_TURBO" on the device before compiling
};

// The plan for a model of `data_type` on `device`. A float32 model on a
// device without "FP32" among its optimisation capabilities goes to
// `cpu_device` after the WARNING record "Using fallback device"; without a
// CPU device to go to it throws std::runtime_error. Float32 asks for the
// precision hint f32 and float16 for f16; quantized and integer models ask
// for none. An NPU compiles with the latency hint override and the driver
// compiler, and with turbo when the plugin lists "NPU_TURBO".
OpenVINOCompilePlan plan_openvino_compile(OpenVINOProbe& probe, int data_type, const std::string& device,
                                          const std::optional<std::string>& cpu_device);

// The model as OpenVINO reads it: from a file. With options.model_path set
// that file is used where it is and nothing is written. Otherwise the asset
// options.model_asset is written under its own base name into a private
// directory (mkdtemp, mode 0700) under the temporary directory, with the
// weights asset beside it (same folder and stem, ".bin") when the model is
// an IR model (".xml"). The directory and everything in it go with the
// object.
class OpenVINOModelFiles {
 public:
  // A missing asset throws the asset manager's std::runtime_error; a
  // directory or file that cannot be written throws std::runtime_error
  // naming it.
  explicit OpenVINOModelFiles(const InterpreterOptions& options);
  OpenVINOModelFiles(const OpenVINOModelFiles&) = delete;
  OpenVINOModelFiles& operator=(const OpenVINOModelFiles&) = delete;
  ~OpenVINOModelFiles();

  const std::string& model_path() const { return model_path_; }
  // The private directory; "" when nothing was written.
  const std::string& directory() const { return directory_; }

 private:
  void write_asset(const std::string& asset_name, const std::string& file_name);
  void remove_directory();

  std::string directory_;
  std::string model_path_;
};

}  // namespace tarvo

#endif  // TARVO_INFERENCE_OPENVINO_PLAN_H_
