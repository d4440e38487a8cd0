// Inference device discovery: the devices that the catalogue
// (inference_device.h) offers, found once per process per family.
//
//   family    lists                                names
//   CPU       cpu_devices {0}, qnn_devices {}      the processor's name
//   OpenVINO  CPU, GPU and NPU device indices      OpenVINO's ids and full names
//   DirectML  adapter indices                      adapter descriptions
//
// A device index is the device's position in its source: 0 for the one CPU
// device, the adapter's enumeration index for DirectML (skipped adapters
// leave gaps), the position in OpenVINO's device list (so OpenVINO's three
// lists share one numbering).
//
// Each family is built on its first use under std::call_once, so a first use
// from two threads builds it once. A build that fails (OpenVINO's exception)
// keeps nothing of what it found and passes the exception on; the next use
// tries again. Lookups by index are bounds-checked and throw
// tarvo::CheckException for an index the family does not hold.

#ifndef TARVO_INFERENCE_DEVICE_DISCOVERY_H_
#define TARVO_INFERENCE_DEVICE_DISCOVERY_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/directml_provider.h"
#include "tarvo/inference/openvino_plan.h"
#include "tarvo/inference/openvino_runtime.h"

namespace tarvo {

const std::vector<int>& cpu_devices();
// No QNN device is found on this platform: the ONNX Runtime here has no QNN
// execution provider.
const std::vector<int>& qnn_devices();
const std::string& cpu_device_name(int device);

const std::vector<int>& openvino_cpu_devices();
const std::vector<int>& openvino_gpu_devices();
const std::vector<int>& openvino_npu_devices();
const std::string& openvino_device_id(int device);
const std::string& openvino_device_full_name(int device);
// True when the index is in the NPU list; does not build the family (false
// before it is built).
bool openvino_is_npu_device(int device);

std::vector<int> directml_devices();
// The adapter's description; "" for an index not in the list.
std::string directml_device_name(int device);

// The one CPU device, named `processor_name`.
struct CpuDevices {
  std::vector<int> cpu;
  std::vector<int> qnn;
  std::vector<std::string> names;
};
CpuDevices discover_cpu_devices(const std::string& processor_name);

struct DirectMLDevices {
  std::vector<int> adapters;
  std::map<int, std::string> names;
};
// False for the software rasterizer (vendor 0x1414, device 0x8C) and for an
// adapter whose flags are exactly the software flag (2).
bool is_usable_adapter(const AdapterDescription& adapter);
// The usable adapters, named by their descriptions narrowed to ASCII.
DirectMLDevices discover_directml_devices(const std::vector<AdapterDescription>& adapters);

// Where discovery looks.
struct DeviceSources {
  std::function<std::string()> processor_name;                     // metric 9
  std::function<std::unique_ptr<OpenVINOProbe>()> openvino_probe;  // null: no OpenVINO
  std::function<std::vector<AdapterDescription>()> adapters;
};
// The processor's name from the sources of discovery (metric 9 on this
// machine), asked afresh at every call.
std::string current_processor_name();

// This machine's: the system metrics, the OpenVINO runtime of the build, the
// display adapters.
DeviceSources system_device_sources();

namespace internal {

// For tests: forgets every family and discovers from `sources` from now on.
// References handed out earlier become invalid. Not thread-safe.
void reset_device_discovery(DeviceSources sources);

}  // namespace internal

}  // namespace tarvo

#endif  // TARVO_INFERENCE_DEVICE_DISCOVERY_H_
