// FakeOpenVINOProbe: an OpenVINO core as device discovery and the
// OpenVINO interpreter's plan see it, made of plain tables, counting the
// questions it is asked.
//
//   test_support::FakeOpenVINOProbe probe;
//   probe.add("NPU", "Intel(R) AI Boost", {"FP16"}, 2540);

#ifndef TESTING_FAKE_OPENVINO_PROBE_H_
#define TESTING_FAKE_OPENVINO_PROBE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvo/inference/openvino_runtime.h"

namespace test_support {

class FakeOpenVINOProbe : public tarvo::OpenVINOProbe {
 public:
  struct Device {
    std::string full_name;
    std::vector<std::string> capabilities;
    uint32_t npu_driver_version = 0;
  };

  void add(const std::string& id, const std::string& full_name, std::vector<std::string> capabilities = {},
           uint32_t npu_driver_version = 0) {
    ids.push_back(id);
    devices[id] = {full_name, std::move(capabilities), npu_driver_version};
  }

  std::vector<std::string> available_devices() override {
    ++questions;
    return ids;
  }
  std::string full_device_name(const std::string& device) override {
    ++questions;
    return devices.at(device).full_name;
  }
  uint32_t npu_driver_version(const std::string& device) override {
    ++questions;
    ++driver_questions;
    return devices.at(device).npu_driver_version;
  }
  std::vector<std::string> optimization_capabilities(const std::string& device) override {
    ++questions;
    ++capability_questions;
    return devices.at(device).capabilities;
  }
  std::vector<std::string> supported_properties(const std::string& device) override {
    ++questions;
    supported_properties_asked_of = device;
    return supported;
  }

  std::vector<std::string> ids;
  std::map<std::string, Device> devices;
  std::vector<std::string> supported;  // of every device
  int questions = 0;
  int driver_questions = 0;
  int capability_questions = 0;
  std::string supported_properties_asked_of;
};

}  // namespace test_support

#endif  // TESTING_FAKE_OPENVINO_PROBE_H_
