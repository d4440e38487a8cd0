// Points the device discovery (tarvo/inference/device_discovery.h) at a
// made-up machine whose processor is "Test Processor 9000", with the given
// OpenVINO devices (null: no OpenVINO) and display adapters, until
// reset_machine() gives the discovery back its system sources.
//
//   use_machine(nullptr, {});  // a CPU-only machine without OpenVINO

#ifndef TESTING_FAKE_DEVICE_DISCOVERY_H_
#define TESTING_FAKE_DEVICE_DISCOVERY_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/inference/device_discovery.h"
#include "tarvo/inference/openvino_runtime.h"
#include "testing/fake_openvino_probe.h"

namespace test_support {

inline void use_machine(std::shared_ptr<FakeOpenVINOProbe> probe,
                        std::vector<tarvo::AdapterDescription> adapters) {
  tarvo::internal::reset_device_discovery({[] { return std::string("Test Processor 9000"); },
                                           [probe]() -> std::unique_ptr<tarvo::OpenVINOProbe> {
                                             if (!probe) return nullptr;
                                             return std::make_unique<FakeOpenVINOProbe>(*probe);
                                           },
                                           [adapters = std::move(adapters)] { return adapters; }});
}

inline void reset_machine() { tarvo::internal::reset_device_discovery(tarvo::system_device_sources()); }

}  // namespace test_support

#endif  // TESTING_FAKE_DEVICE_DISCOVERY_H_
