/*
 * Answers the catalogue's questions from fixed name tables and from the platform and discovery
 * functions. available_devices and device_name first turn -1 ids into defaults through
 * apply_defaults, then dispatch. ONNX devices come from the CPU, DirectML and QNN sources, and
 * OpenVINO devices come from the OpenVINO lists only when the build offers OpenVINO. This code
 * caches only the name tables and the regular expression, so every call asks the platform and
 * discovery again, and a change in what discovery reports shows at the next call.
 */
#include "tarvo/inference/inference_device.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>

#include "tarvo/error.h"
#include "tarvo/inference/device_discovery.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/inference_platform.h"

namespace tarvo {
namespace {

// Backend ids are per framework, so ONNX's DirectML and OpenVINO's GPU share the value 2; compare
// a backend only together with its framework.
constexpr int kBackendCPU = 1;
constexpr int kBackendDirectML = 2;
constexpr int kBackendQNN = 5;
constexpr int kBackendOpenVINOGPU = 2;
constexpr int kBackendOpenVINONPU = 3;

using NameMap = std::map<int, std::string>;

// std::map::at with the text callers of the catalogue know.
const std::string& name_at(const NameMap& names, int id) {
  auto found = names.find(id);
  // find plus this throw instead of at(), so the message is the same fixed text whatever standard
  // library is used.
  if (found == names.end()) throw std::out_of_range("invalid map<K, T> key");
  return found->second;
}

// Null for an id without a table, which backend_name turns into an empty name instead of an
// exception; the tables are built once, on the first call.
const NameMap* backend_names(int framework) {
  static const NameMap tensorflow_lite = {{1, "CPU"}, {2, "GPU"}, {3, "NNAPI"},
                                          {4, "ENN"}, {5, "QNN"}, {6, "Core ML"}};
  static const NameMap core_ml = {{1, "CPU"}, {2, "GPU"}, {3, "Neural Engine"}};
  static const NameMap onnx = {{1, "CPU"}, {2, "DirectML"}, {5, "QNN"}};
  static const NameMap openvino = {{1, "CPU"}, {2, "GPU"}, {3, "NPU"}};
  switch (framework) {
    case kFrameworkTensorFlowLite:
      return &tensorflow_lite;
    case kFrameworkCoreML:
      return &core_ml;
    case kFrameworkONNX:
      return &onnx;
    case kFrameworkOpenVINO:
      return &openvino;
    default:
      return nullptr;
  }
}

// Whether the build offers the framework.
bool offered(int framework) {
  const std::vector<int> frameworks = platform_frameworks();
  return std::find(frameworks.begin(), frameworks.end(), framework) != frameworks.end();
}

void apply_defaults(int& framework, int& backend) {
  // Framework first, so the default backend is chosen for the already defaulted framework: (-1,
  // -1) becomes (3, 1).
  if (framework == -1) framework = default_framework();
  if (backend == -1) backend = default_backend(framework);
}

}  // namespace

int default_framework() { return kFrameworkONNX; }

int default_backend(int /*framework*/) { return kBackendCPU; }

std::vector<int> available_frameworks() { return platform_frameworks(); }

bool is_snapdragon_x(const std::string& processor_name) {
  // icase lets "Qualcomm snapdragon (r)   x elite" match, and \S* allows an empty mark as in
  // "Snapdragon() X"; a blank inside the parentheses, as in "Snapdragon(R ) X", does not match.
  // Compiled once.
  static const std::regex snapdragon_x(R"(Snapdragon\s*\(\S*\)\s*X)",
                                       std::regex::ECMAScript | std::regex::icase);
  return std::regex_search(processor_name, snapdragon_x);
}

std::string framework_name(int framework) {
  static const NameMap names = {{kFrameworkTensorFlowLite, "TensorFlow Lite"},
                                {kFrameworkCoreML, "Core ML"},
                                {kFrameworkONNX, "ONNX"},
                                {kFrameworkOpenVINO, "OpenVINO"}};
  return name_at(names, framework);
}

std::vector<int> available_backends(int framework) {
  std::vector<int> backends;
  // No defaults apply here: -1, or any id other than 3 and 4, yields no backends. CPU always leads
  // the ONNX list, followed by the platform's extra backend when it has one.
  if (framework == kFrameworkONNX) {
    backends.push_back(kBackendCPU);
    for (int backend : platform_onnx_backends()) backends.push_back(backend);
  } else if (framework == kFrameworkOpenVINO && offered(kFrameworkOpenVINO)) {
    // Each OpenVINO backend is kept only when its device list is non-empty, so a machine with CPU
    // and NPU devices but no GPU device gives {1, 3}.
    for (int backend : {kBackendCPU, kBackendOpenVINOGPU, kBackendOpenVINONPU})
      if (!available_devices(kFrameworkOpenVINO, backend).empty()) backends.push_back(backend);
  }
  return backends;
}

std::string backend_name(int framework, int backend) {
  const NameMap* names = backend_names(framework);
  return names == nullptr ? std::string() : name_at(*names, backend);
}

std::vector<int> available_devices(int framework, int backend) {
  apply_defaults(framework, backend);
  // The offered check keeps the ARM64 build away from the OpenVINO lists; there, framework 4 falls
  // through to the empty list.
  if (framework == kFrameworkOpenVINO && offered(kFrameworkOpenVINO)) {
    switch (backend) {
      case kBackendCPU:
        return openvino_cpu_devices();
      case kBackendOpenVINOGPU:
        return openvino_gpu_devices();
      case kBackendOpenVINONPU:
        return openvino_npu_devices();
      default:
        return {};
    }
  }
  if (framework == kFrameworkONNX) {
    switch (backend) {
      case kBackendCPU:
        return cpu_devices();
      case kBackendDirectML:
        return directml_devices();
      case kBackendQNN:
        return qnn_devices();
      default:
        return {};
    }
  }
  return {};
}

int default_device(int framework, int backend) {
  std::vector<int> devices = available_devices(framework, backend);
  // Throws CheckException with the condition text before front() could read an empty list.
  TARVO_CHECK(!devices.empty() && "No available inference devices");
  return devices.front();
}

std::string device_name(int framework, int backend, int device) {
  apply_defaults(framework, backend);
  // The default device is looked up before the framework is checked, so an unsupported framework
  // with index -1 fails as "No available inference devices".
  if (device < 0) device = default_device(framework, backend);
  if (framework == kFrameworkOpenVINO && offered(kFrameworkOpenVINO))
    return openvino_device_full_name(device);
  if (framework == kFrameworkONNX) {
    // DirectML indices are checked against the adapters discovery kept, because kept positions
    // need not be consecutive: with adapters 0 and 1 where only 1 is kept, index 0 is refused.
    if (backend == kBackendDirectML) {
      // Only adapters discovery kept have names.
      std::vector<int> adapters = directml_devices();
      TARVO_CHECK(std::find(adapters.begin(), adapters.end(), device) != adapters.end() &&
                  "No such inference device");
      return directml_device_name(device);
    }
    // Every other ONNX backend, QNN included, is named by the processor; any bounds check on the
    // index belongs to cpu_device_name.
    return cpu_device_name(device);
  }
  TARVO_CHECK(false && "Unsupported framework");
  return {};
}

bool is_valid_device(int framework, int backend, int device) {
  // A negative index becomes the default device, which throws when the pair has none instead of
  // returning false.
  if (device < 0) device = default_device(framework, backend);
  std::vector<int> devices = available_devices(framework, backend);
  return std::find(devices.begin(), devices.end(), device) != devices.end();
}

}  // namespace tarvo
