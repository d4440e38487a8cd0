// The inference device catalogue: which frameworks this build offers, which
// backends of a framework have devices on this machine, which devices a
// backend has, their names and defaults. The option parser validates
// --ai-device with it, the benchmark driver fills missing choices from it,
// and --ai-list and --ai-list-json print it (console/inference_catalogue.h).
//
//   framework   backends
//   1 TensorFlow Lite   1 CPU, 2 GPU, 3 NNAPI, 4 ENN, 5 QNN, 6 Core ML
//   2 Core ML           1 CPU, 2 GPU, 3 Neural Engine
//   3 ONNX              1 CPU, 2 DirectML, 5 QNN
//   4 OpenVINO          1 CPU, 2 GPU, 3 NPU
//
// The x86-64 build offers frameworks 3 and 4, the ARM64 build 3 only, with
// QNN in place of DirectML (inference_platform.h); 1 and 2 have names only. A device
// index is the device's position in its source (device_discovery.h), so the
// indices of one backend need not be consecutive. Wherever an operation says
// so, -1 stands for the default framework, backend or device.
//
// Failures: an unknown framework id in framework_name or backend id in
// backend_name throws std::out_of_range "invalid map<K, T> key"; a default
// device of a pair without devices throws tarvo::CheckException
// "!devices.empty() && \"No available inference devices\""; device_name of a
// framework the build does not offer throws tarvo::CheckException
// "false && \"Unsupported framework\"", and of an index the pair does not
// hold the discovery's bounds check.

#ifndef TARVO_INFERENCE_INFERENCE_DEVICE_H_
#define TARVO_INFERENCE_INFERENCE_DEVICE_H_

#include <string>
#include <vector>

namespace tarvo {

int default_framework();                  // 3
int default_backend(int framework);       // 1, whatever the framework
std::vector<int> available_frameworks();  // {3, 4}; ARM64: {3}
std::string framework_name(int framework);
// The backends of the framework (as given; -1 is no framework) that have
// devices: ONNX always offers CPU, and DirectML when it has adapters (ARM64:
// QNN on a Snapdragon X); OpenVINO offers those of CPU, GPU and NPU that
// have devices.
std::vector<int> available_backends(int framework);
// The backend's name; "" for a framework without a backend table.
std::string backend_name(int framework, int backend);
// The device indices of the pair (-1 ids: the defaults); empty for a pair
// that has no list.
std::vector<int> available_devices(int framework, int backend);
// The first index of available_devices.
int default_device(int framework, int backend);
// The display name (-1 ids and a negative index: the defaults).
std::string device_name(int framework, int backend, int device);
// True when the index (a negative one: the default device, which must exist)
// is in available_devices of the pair.
bool is_valid_device(int framework, int backend, int device);

}  // namespace tarvo

#endif  // TARVO_INFERENCE_INFERENCE_DEVICE_H_
