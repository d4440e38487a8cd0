/*
 * Tests OpenVINO device classification against a fake probe and DirectML adapter filtering. It
 * also tests the process-wide lazily built lists through a fixture that installs fake sources,
 * counts probe creations and can make one creation throw. TearDown puts the machine's own sources
 * back after every fixture test.
 */
#include "tarvo/inference/device_discovery.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging.h"
#include "testing/fake_openvino_probe.h"
#include "testing/scoped_log_level.h"
#include "testing/tarvo_error_text.h"

namespace tarvo {
namespace {

using test_support::FakeOpenVINOProbe;
using test_support::tarvo_check_text;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each expected index is a position in the probe's list. The cases cover an NPU driver version of
// 2540 accepted and 2539 refused, a GPU whose full name is too short, and ids too short to
// classify. In the first case, the second GPU, whose full name differs, is in no list. In the last
// case, the first matching test decides: "CPU_GPU" lands in the CPU list and "HETERO:GPU,NPU" in
// the GPU list.
TEST(DeviceDiscoveryTest, OpenVINODevicesAreSortedByIdNameAndDriver) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> devices;  // id, full name, NPU driver version
    std::vector<int> cpu, gpu, npu;
  } cases[] = {
      {"CPU, two GPUs, an NPU",
       {{"CPU", "Intel(R) Core(TM) Ultra 7"},
        {"GPU.0", "Intel(R) Arc(TM) Graphics (iGPU)"},
        {"GPU.1", "NVIDIA GeForce RTX 4060"},
        {"NPU", "Intel(R) AI Boost", "2540"}},
       {0},
       {1},
       {3}},
      {"an NPU driver one short", {{"NPU", "Intel(R) AI Boost", "2539"}}, {}, {}, {}},
      {"a GPU whose full name is too short to say Intel", {{"GPU", "Intl"}}, {}, {}, {}},
      {"ids shorter than three characters match nothing", {{"GP", "Intel GPU"}, {"", "Intel"}}, {}, {}, {}},
      {"the first test that matches decides",
       {{"CPU_GPU", "Intel"}, {"HETERO:GPU,NPU", "Intel"}},
       {0},
       {1},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOpenVINOProbe probe;
    // A third string, when present, is parsed as the NPU driver version, otherwise 0; optimization
    // capabilities are left empty.
    for (const auto& d : c.devices) probe.add(d[0], d[1], {}, d.size() > 2 ? std::stoul(d[2]) : 0);
    OpenVINODevices devices = discover_openvino_devices(probe);
    // Ids come back unchanged and in probe order, and full names line up with them position by
    // position.
    EXPECT_EQ(devices.ids, probe.ids);
    ASSERT_EQ(devices.full_names.size(), c.devices.size());
    for (size_t i = 0; i < c.devices.size(); ++i) EXPECT_EQ(devices.full_names[i], c.devices[i][1]);
    EXPECT_EQ(devices.cpu, c.cpu);
    EXPECT_EQ(devices.gpu, c.gpu);
    EXPECT_EQ(devices.npu, c.npu);
  }
}

// The filter excludes the basic render pair (0x1414, 0x8C) and an adapter whose flags equal 2. It
// keeps flags 3 and vendor 0x1414 paired with a different device id.
TEST(DeviceDiscoveryTest, UsableAdaptersKeepTheirEnumerationIndex) {
  std::vector<AdapterDescription> adapters = {
      {0, 0x10DE, 0x2882, 0, L"NVIDIA GeForce RTX 4060"},
      {1, 0x1414, 0x8C, 0, L"Microsoft Basic Render Driver"},
      {2, 0x8086, 0x7D55, 0, L"Intel\u00AE Arc\u2122 Graphics"},  // narrowed to ASCII
      {3, 0x1234, 0x1, 2, L"Software adapter"},
      {4, 0x1234, 0x2, 3, L"Remote adapter with the software flag among others"},
      {5, 0x1414, 0x8D, 0, L"Another Microsoft device"},
  };
  DirectMLDevices devices = discover_directml_devices(adapters);
  EXPECT_THAT(devices.adapters, ElementsAre(0, 2, 4, 5));
  EXPECT_EQ(devices.names[0], "NVIDIA GeForce RTX 4060");
  // Non-ASCII characters are dropped, not replaced.
  EXPECT_EQ(devices.names[2], "Intel Arc Graphics");
  // count is used so the check itself inserts no entry for index 1.
  EXPECT_EQ(devices.names.count(1), 0u);
  EXPECT_TRUE(discover_directml_devices({}).adapters.empty());
  EXPECT_TRUE(display_adapters().empty());  // none on this platform
}

// The process-wide lists over fake sources; the machine's own come back
// after each test.
class DeviceListsTest : public ::testing::Test {
 protected:
  // Restores real discovery so later tests do not see the fake lists.
  void TearDown() override { internal::reset_device_discovery(system_device_sources()); }

  // Sources whose OpenVINO is `probe` (shared, so tests can look at it
  // afterwards); every creation of a core is counted.
  DeviceSources sources(std::shared_ptr<FakeOpenVINOProbe> probe,
                        std::vector<AdapterDescription> adapters = {}) {
    // The factory counts every call, including ones that then fail. When flagged, it throws once
    // before looking at the probe. A null probe makes it return nullptr, which discovery treats as
    // no OpenVINO.
    return {[] { return std::string("Test Processor 9000"); },
            [this, probe]() -> std::unique_ptr<OpenVINOProbe> {
              ++cores_made_;
              if (fail_next_core_) {
                fail_next_core_ = false;
                throw std::runtime_error("OpenVINO failed");
              }
              if (!probe) return nullptr;
              // Each creation wraps the same shared fake, so changes made to the fake between
              // attempts are seen by the next build.
              return std::make_unique<ForwardingProbe>(probe);
            },
            [adapters] { return adapters; }};
  }

  // Passes every question to a shared fake.
  class ForwardingProbe : public OpenVINOProbe {
   public:
    explicit ForwardingProbe(std::shared_ptr<FakeOpenVINOProbe> probe) : probe_(std::move(probe)) {}
    std::vector<std::string> available_devices() override { return probe_->available_devices(); }
    std::string full_device_name(const std::string& d) override { return probe_->full_device_name(d); }
    uint32_t npu_driver_version(const std::string& d) override { return probe_->npu_driver_version(d); }
    std::vector<std::string> optimization_capabilities(const std::string& d) override {
      return probe_->optimization_capabilities(d);
    }
    std::vector<std::string> supported_properties(const std::string& d) override {
      return probe_->supported_properties(d);
    }

   private:
    std::shared_ptr<FakeOpenVINOProbe> probe_;
  };

  int cores_made_ = 0;
  bool fail_next_core_ = false;

  // Raises the log threshold above FATAL so the ERROR records from failed checks stay out of the
  // test output.
  test_support::ScopedLogLevel quiet_{base::LOG_FATAL + 1};
};

TEST_F(DeviceListsTest, FamiliesAreBuiltOnceOnFirstUseAndLookupsAreBoundsChecked) {
  auto probe = std::make_shared<FakeOpenVINOProbe>();
  probe->add("CPU", "Test Processor 9000");
  probe->add("NPU", "Intel(R) AI Boost", {}, 4000);
  // The only adapter has enumeration index 1, which the DirectML list should keep as is.
  internal::reset_device_discovery(sources(probe, {{1, 0x8086, 0x56A0, 0, L"Intel(R) Arc(TM) A770"}}));

  // Before any OpenVINO list exists this returns false and creates no probe.
  EXPECT_FALSE(openvino_is_npu_device(1));  // asks nothing before the family is built
  EXPECT_EQ(cores_made_, 0);
  EXPECT_THAT(cpu_devices(), ElementsAre(0));
  EXPECT_TRUE(qnn_devices().empty());
  EXPECT_EQ(cpu_device_name(0), "Test Processor 9000");
  // The NPU was added second, so its index is 1; driver 4000 passes the version test.
  EXPECT_THAT(openvino_npu_devices(), ElementsAre(1));
  EXPECT_THAT(openvino_cpu_devices(), ElementsAre(0));
  EXPECT_TRUE(openvino_gpu_devices().empty());
  EXPECT_EQ(openvino_device_id(1), "NPU");
  EXPECT_EQ(openvino_device_full_name(1), "Intel(R) AI Boost");
  EXPECT_TRUE(openvino_is_npu_device(1));
  EXPECT_FALSE(openvino_is_npu_device(0));
  // Several OpenVINO lookups led to a single probe creation: the family was built once.
  EXPECT_EQ(cores_made_, 1);
  EXPECT_THAT(directml_devices(), ElementsAre(1));
  EXPECT_EQ(directml_device_name(1), "Intel(R) Arc(TM) A770");

  // An index the family does not hold: the catalogue's check, no read
  // beyond the list.
  for (int device : {-1, 1, 7}) {
    EXPECT_THAT(tarvo_check_text([&] { cpu_device_name(device); }),
                HasSubstr("\"No such inference device\" check failed"));
  }
  EXPECT_THAT(tarvo_check_text([] { openvino_device_id(2); }), HasSubstr("No such inference device"));
  EXPECT_THAT(tarvo_check_text([] { openvino_device_full_name(-1); }), HasSubstr("No such inference device"));
  // A missing adapter has no name, and asking adds none.
  EXPECT_EQ(directml_device_name(0), "");
  EXPECT_EQ(directml_device_name(0), "");
  // The adapter list is still just {1} after the failed lookups.
  EXPECT_THAT(directml_devices(), ElementsAre(1));
  // The bounds failures did not rebuild the OpenVINO family.
  EXPECT_EQ(cores_made_, 1);
}

TEST_F(DeviceListsTest, ADiscoveryThatFailsKeepsNothingAndIsTriedAgain) {
  auto probe = std::make_shared<FakeOpenVINOProbe>();
  probe->add("CPU", "Test Processor 9000");
  probe->add("GPU", "Intel(R) Iris(R) Xe Graphics");
  probe->add("NPU", "Intel(R) AI Boost");
  // The NPU keeps its id but loses its full name, so the first build fails after some entries have
  // already been looked at.
  probe->devices.erase("NPU");  // its full name cannot be read: the fake throws half-way
  internal::reset_device_discovery(sources(probe));

  // The exception from inside discovery reaches the caller unchanged through call_once.
  EXPECT_THROW(openvino_cpu_devices(), std::out_of_range);
  // The flag was never set, so this still answers false without building.
  EXPECT_FALSE(openvino_is_npu_device(2));
  fail_next_core_ = true;
  // The second attempt fails earlier, at probe creation, and still counts as a creation.
  EXPECT_THROW(openvino_gpu_devices(), std::runtime_error);

  // With the NPU id gone, the third build meets only devices that can be read.
  probe->ids.pop_back();                                // OpenVINO now reports two devices
  // Only the third build's result is stored; nothing from the failed attempts carries over.
  EXPECT_THAT(openvino_cpu_devices(), ElementsAre(0));  // not {0, 0}
  EXPECT_THAT(openvino_gpu_devices(), ElementsAre(1));
  // Three creations: one failed in discovery, one failed at creation, one succeeded.
  EXPECT_EQ(cores_made_, 3);
  // The family now holds two devices, so index 2 is out of range.
  EXPECT_THAT(tarvo_check_text([] { openvino_device_id(2); }), HasSubstr("No such inference device"));
}

TEST_F(DeviceListsTest, ABuildWithoutOpenVINOHasNoOpenVINODevices) {
  // The factory returns nullptr, so the OpenVINO family is built empty. With no adapters given,
  // the DirectML list is empty as well.
  internal::reset_device_discovery(sources(nullptr));
  EXPECT_TRUE(openvino_cpu_devices().empty());
  EXPECT_TRUE(openvino_gpu_devices().empty());
  EXPECT_TRUE(openvino_npu_devices().empty());
  EXPECT_TRUE(directml_devices().empty());
}

}  // namespace
}  // namespace tarvo
