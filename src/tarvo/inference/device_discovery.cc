/*
 * Keeps one process-wide Discovery that holds the device sources and three lazily built family
 * lists. Each public accessor goes through a std::call_once builder, so the first use of a family
 * runs its discovery and later uses read the stored result. When a builder throws, call_once
 * leaves its flag unset and the next use runs discovery again. openvino_is_npu_device only reads
 * an atomic flag and never starts a build. reset_device_discovery swaps in a new Discovery, which
 * discards every built family.
 */
#include "tarvo/inference/device_discovery.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "base/gadget/system_metrics.h"
#include "base/string_util.h"
#include "tarvo/error.h"

namespace tarvo {
namespace {

// The processor's name among the system metrics.
constexpr int kProcessorNameMetric = 9;

// The software rasterizer that every Windows machine lists as an adapter.
constexpr uint32_t kBasicRenderVendorId = 0x1414;
constexpr uint32_t kBasicRenderDeviceId = 0x8C;
// Compared with ==, so an adapter that has this bit along with other flags stays usable (flags 3
// in the tests).
constexpr uint32_t kSoftwareAdapterFlag = 2;

struct Discovery {
  explicit Discovery(DeviceSources device_sources) : sources(std::move(device_sources)) {}

  DeviceSources sources;
  std::once_flag cpu_once, openvino_once, directml_once;
  CpuDevices cpu;
  OpenVINODevices openvino;
  // Set with release only after openvino has been assigned. A reader that sees true with acquire
  // therefore also sees the complete lists.
  std::atomic<bool> openvino_built{false};
  DirectMLDevices directml;
};

std::unique_ptr<Discovery>& discovery_slot() {
  // Created on the first call from the machine's sources. Static local initialization is
  // thread-safe in C++11 and later.
  static std::unique_ptr<Discovery> slot = std::make_unique<Discovery>(system_device_sources());
  return slot;
}

// Each family is assigned whole, after its discovery has returned.
const CpuDevices& cpu_family() {
  Discovery& d = *discovery_slot();
  // Assignment happens only after discover_cpu_devices returns, so a reader never sees a
  // half-filled family.
  std::call_once(d.cpu_once, [&d] { d.cpu = discover_cpu_devices(d.sources.processor_name()); });
  return d.cpu;
}

const OpenVINODevices& openvino_family() {
  Discovery& d = *discovery_slot();
  std::call_once(d.openvino_once, [&d] {
    // A null probe stands for a build without OpenVINO and gives empty lists. If probe creation or
    // discovery throws, both the assignment and the flag store are skipped, and call_once passes
    // the exception on.
    std::unique_ptr<OpenVINOProbe> probe = d.sources.openvino_probe();
    d.openvino = probe ? discover_openvino_devices(*probe) : OpenVINODevices();
    d.openvino_built.store(true, std::memory_order_release);
  });
  return d.openvino;
}

const DirectMLDevices& directml_family() {
  Discovery& d = *discovery_slot();
  std::call_once(d.directml_once, [&d] { d.directml = discover_directml_devices(d.sources.adapters()); });
  return d.directml;
}

template <typename T>
const T& device_at(const std::vector<T>& items, int device) {
  // Checking device >= 0 first keeps -1 from turning into a huge size_t. The string literal is
  // always true and only adds text to the message.
  TARVO_CHECK(device >= 0 && static_cast<size_t>(device) < items.size() && "No such inference device");
  return items[static_cast<size_t>(device)];
}

}  // namespace

std::string current_processor_name() { return discovery_slot()->sources.processor_name(); }

// The qnn list is left empty.
CpuDevices discover_cpu_devices(const std::string& processor_name) {
  CpuDevices devices;
  devices.names.push_back(processor_name);
  devices.cpu.push_back(0);
  return devices;
}

bool is_usable_adapter(const AdapterDescription& adapter) {
  // Both ids must match, so vendor 0x1414 with any other device id is kept.
  if (adapter.vendor_id == kBasicRenderVendorId && adapter.device_id == kBasicRenderDeviceId) return false;
  return adapter.flags != kSoftwareAdapterFlag;
}

DirectMLDevices discover_directml_devices(const std::vector<AdapterDescription>& adapters) {
  DirectMLDevices devices;
  for (const AdapterDescription& adapter : adapters) {
    if (!is_usable_adapter(adapter)) continue;
    // Stores the adapter's enumeration index, not its position here, so skipped adapters leave
    // gaps. names is keyed by the same index.
    devices.adapters.push_back(adapter.index);
    devices.names[adapter.index] = base::to_narrow(adapter.description);
  }
  return devices;
}

DeviceSources system_device_sources() {
  // The processor-name function queries the metric on each call instead of caching it.
  return {[] { return gadget::system_metric_value(kProcessorNameMetric); }, make_openvino_probe,
          display_adapters};
}

const std::vector<int>& cpu_devices() { return cpu_family().cpu; }
const std::vector<int>& qnn_devices() { return cpu_family().qnn; }
const std::string& cpu_device_name(int device) { return device_at(cpu_family().names, device); }

const std::vector<int>& openvino_cpu_devices() { return openvino_family().cpu; }
const std::vector<int>& openvino_gpu_devices() { return openvino_family().gpu; }
const std::vector<int>& openvino_npu_devices() { return openvino_family().npu; }
const std::string& openvino_device_id(int device) { return device_at(openvino_family().ids, device); }
const std::string& openvino_device_full_name(int device) {
  return device_at(openvino_family().full_names, device);
}

bool openvino_is_npu_device(int device) {
  Discovery& d = *discovery_slot();
  // Returns false before the OpenVINO family is built, and after a failed build, without starting
  // discovery.
  if (!d.openvino_built.load(std::memory_order_acquire)) return false;
  const std::vector<int>& npu = d.openvino.npu;
  return std::find(npu.begin(), npu.end(), device) != npu.end();
}

// Returns a copy, unlike the reference-returning lists above.
std::vector<int> directml_devices() { return directml_family().adapters; }

std::string directml_device_name(int device) {
  const std::map<int, std::string>& names = directml_family().names;
  auto found = names.find(device);
  // An unknown index gives "" and the map is left unchanged.
  return found == names.end() ? std::string() : found->second;
}

namespace internal {

void reset_device_discovery(DeviceSources sources) {
  // The new Discovery brings fresh once_flags, so each family runs its discovery again on its next
  // use.
  discovery_slot() = std::make_unique<Discovery>(std::move(sources));
}

}  // namespace internal

}  // namespace tarvo
