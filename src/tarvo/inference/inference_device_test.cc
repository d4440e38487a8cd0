/*
 * Checks the x86-64 catalogue three ways: the fixed names and defaults, a machine with only its
 * processor, and a machine with OpenVINO devices and display adapters. Each test describes its
 * machine through use_machine, and TearDown resets it so no machine carries into the next test.
 * The log level sits above LOG_FATAL while a test runs, which keeps the expected failures out of
 * the log.
 */
#include "tarvo/inference/inference_device.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging.h"
#include "tarvo/inference/device_discovery.h"
#include "tarvo/inference/openvino_runtime.h"
#include "testing/fake_device_discovery.h"
#include "testing/fake_openvino_probe.h"
#include "testing/scoped_log_level.h"
#include "testing/tarvo_error_text.h"

namespace tarvo {
namespace {

using test_support::FakeOpenVINOProbe;
using test_support::tarvo_check_condition;
using test_support::use_machine;
using ::testing::ElementsAre;

// The condition texts TARVO_CHECK reports, compared exactly.
constexpr const char* kNoDevices = "!devices.empty() && \"No available inference devices\"";
constexpr const char* kUnsupported = "false && \"Unsupported framework\"";

class InferenceCatalogueTest : public ::testing::Test {
 protected:
  void TearDown() override { test_support::reset_machine(); }

  test_support::ScopedLogLevel quiet_{base::LOG_FATAL + 1};
};

TEST_F(InferenceCatalogueTest, NamesAndDefaults) {
  EXPECT_EQ(default_framework(), 3);
  EXPECT_EQ(default_backend(4), 1);
  EXPECT_EQ(default_backend(-1), 1);
  EXPECT_THAT(available_frameworks(), ElementsAre(3, 4));

  struct Case {
    int framework, backend;
    const char* framework_name;  // null: out_of_range
    const char* backend_name;    // null: out_of_range
  } cases[] = {
      {1, 6, "TensorFlow Lite", "Core ML"},
      {2, 3, "Core ML", "Neural Engine"},
      {3, 1, "ONNX", "CPU"},
      {3, 2, "ONNX", "DirectML"},
      {3, 5, "ONNX", "QNN"},
      {3, 3, "ONNX", nullptr},
      {4, 3, "OpenVINO", "NPU"},
      {4, 4, "OpenVINO", nullptr},
      {7, 1, nullptr, ""},
      {-1, 1, nullptr, ""},
      {0, 0, nullptr, ""},
  };
  // {3, 3} and {4, 4} throw because those tables lack the backend. {7, 1}, {-1, 1} and {0, 0} give
  // an empty backend name: backend_name applies no defaults, and those ids have no table.
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}/{}", c.framework, c.backend));
    if (c.framework_name) {
      EXPECT_EQ(framework_name(c.framework), c.framework_name);
    } else {
      try {
        framework_name(c.framework);
        ADD_FAILURE() << "no error";
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
      }
    }
    if (c.backend_name) {
      EXPECT_EQ(backend_name(c.framework, c.backend), c.backend_name);
    } else {
      EXPECT_THROW(backend_name(c.framework, c.backend), std::out_of_range);
    }
  }
}

TEST_F(InferenceCatalogueTest, OnACpuOnlyMachineOnlyONNXOnTheCpuIsOffered) {
  // No OpenVINO probe and no adapters, so only the processor remains, as device 0 named "Test
  // Processor 9000".
  use_machine(nullptr, {});
  EXPECT_THAT(available_backends(3), ElementsAre(1));
  EXPECT_THAT(available_backends(4), ElementsAre());
  EXPECT_THAT(available_backends(1), ElementsAre());
  // available_backends does not default -1.
  EXPECT_THAT(available_backends(-1), ElementsAre());
  EXPECT_THAT(available_devices(-1, -1), ElementsAre(0));
  EXPECT_THAT(available_devices(3, 1), ElementsAre(0));
  // Backend 7 is not an ONNX backend, and Core ML (2) has no device lists, so both lists are
  // empty.
  EXPECT_THAT(available_devices(3, 7), ElementsAre());
  EXPECT_THAT(available_devices(2, 1), ElementsAre());
  EXPECT_EQ(default_device(-1, -1), 0);
  EXPECT_EQ(device_name(-1, -1, -1), "Test Processor 9000");
  EXPECT_EQ(device_name(3, 1, 0), "Test Processor 9000");

  EXPECT_EQ(tarvo_check_condition([] { default_device(3, 5); }), kNoDevices);
  EXPECT_EQ(tarvo_check_condition([] { default_device(4, 1); }), kNoDevices);
  EXPECT_FALSE(is_valid_device(3, 5, 0));
  // A negative index asks for the default device, which throws, whereas index 0 on the same pair
  // just returns false.
  EXPECT_EQ(tarvo_check_condition([] { is_valid_device(3, 5, -1); }), kNoDevices);
  EXPECT_TRUE(is_valid_device(3, 1, 0));
  EXPECT_TRUE(is_valid_device(-1, -1, -1));
  // The CPU holds only index 0.
  EXPECT_FALSE(is_valid_device(3, 1, 1));
  EXPECT_FALSE(is_valid_device(4, 1, 0));
  EXPECT_EQ(tarvo_check_condition([] { device_name(2, 1, 0); }), kUnsupported);
  // The default device is looked up first, and Core ML has none.
  EXPECT_EQ(tarvo_check_condition([] { device_name(2, 1, -1); }), kNoDevices);
  // An index the pair does not hold is refused, not read.
  EXPECT_THAT(tarvo_check_condition([] { device_name(3, 1, 3); }),
              ::testing::HasSubstr("No such inference device"));
  EXPECT_THAT(tarvo_check_condition([] { device_name(3, 2, 0); }),
              ::testing::HasSubstr("No such inference device"));
}

TEST_F(InferenceCatalogueTest, BackendsWithDevicesAreOfferedInOrder) {
  // The probe's order gives the OpenVINO indices: CPU 0, GPU.0 1, NPU 2.
  auto probe = std::make_shared<FakeOpenVINOProbe>();
  probe->add("CPU", "Test Processor 9000");
  probe->add("GPU.0", "AMD Radeon");  // not offered
  probe->add("NPU", "Intel(R) AI Boost", {}, 2540);
  // Discovery keeps only adapter 1, so DirectML's only device and its default are 1, not 0.
  use_machine(
      probe, {{0, 0x1414, 0x8C, 0, L"Microsoft Basic Render Driver"}, {1, 0x1002, 0x73BF, 0, L"AMD Radeon"}});

  EXPECT_THAT(available_backends(3), ElementsAre(1, 2));
  // The GPU backend has no device, so OpenVINO offers only CPU and NPU.
  EXPECT_THAT(available_backends(4), ElementsAre(1, 3));
  EXPECT_THAT(available_devices(3, 2), ElementsAre(1));
  EXPECT_EQ(default_device(3, 2), 1);
  EXPECT_EQ(device_name(3, 2, -1), "AMD Radeon");
  EXPECT_THAT(available_devices(4, 3), ElementsAre(2));  // indices need not be consecutive
  EXPECT_EQ(device_name(4, 3, 2), "Intel(R) AI Boost");
  EXPECT_EQ(device_name(4, 1, -1), "Test Processor 9000");
  EXPECT_TRUE(is_valid_device(4, 3, 2));
  // GPU.0 was probed but gives the GPU backend no devices, so index 1 is invalid there.
  EXPECT_FALSE(is_valid_device(4, 2, 1));
}

}  // namespace
}  // namespace tarvo
