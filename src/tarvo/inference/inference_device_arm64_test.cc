/*
 * Checks the ARM64 catalogue against a discovery whose processor name is the global g_processor,
 * read anew at each call, and whose adapter list is empty. The cases show which processor names
 * turn QNN on, and that framework 4 has nothing in this build.
 */
#include "tarvo/inference/inference_device.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging.h"
#include "tarvo/inference/device_discovery.h"
#include "tarvo/inference/inference_platform.h"
#include "testing/scoped_log_level.h"
#include "testing/tarvo_error_text.h"

namespace tarvo {
namespace {

using test_support::tarvo_check_condition;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Set before each check; the processor source lambda returns its value at the moment of the call.
std::string g_processor;

class ArmCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal::reset_device_discovery(
        {[] { return g_processor; }, nullptr, [] { return std::vector<AdapterDescription>(); }});
  }
  // Puts system_device_sources() back so later tests do not inherit this discovery.
  void TearDown() override { internal::reset_device_discovery(system_device_sources()); }

  test_support::ScopedLogLevel quiet_{base::LOG_FATAL + 1};
};

TEST_F(ArmCatalogueTest, QnnIsOfferedOnlyOnASnapdragonX) {
  // The last four names fail the regular expression: no parentheses, a blank inside them, no X
  // after them, or nothing at all.
  struct Case {
    const char* name;
    bool qnn;
  } cases[] = {
      {"Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU", true},
      {"Snapdragon(TM)X Plus", true},
      {"Qualcomm snapdragon (r)   x elite", true},
      {"Snapdragon() X", true},
      {"Snapdragon X Elite", false},      // no parentheses
      {"Snapdragon(R ) X Elite", false},  // a blank inside them
      {"Snapdragon(R) 8cx Gen 3", false},
      {"", false},
  };
  for (const Case& c : cases) {
    g_processor = c.name;
    EXPECT_EQ(is_snapdragon_x(c.name), c.qnn) << c.name;
    // Read again at every call.
    EXPECT_EQ(available_backends(3), c.qnn ? std::vector<int>({1, 5}) : std::vector<int>({1})) << c.name;
  }
}

TEST_F(ArmCatalogueTest, OnlyOnnxAndNoQnnDevice) {
  g_processor = "Snapdragon(R) X Elite";
  EXPECT_THAT(available_frameworks(), ElementsAre(3));
  EXPECT_THAT(available_backends(4), IsEmpty());
  EXPECT_THAT(available_backends(1), IsEmpty());
  EXPECT_THAT(available_devices(4, 1), IsEmpty());
  // (-1, -1) becomes ONNX on the CPU, whose only device is index 0.
  EXPECT_THAT(available_devices(-1, -1), ElementsAre(0));
  EXPECT_THAT(available_devices(3, 1), ElementsAre(0));
  // The stand-in finds no QNN device: the pair has none to choose.
  EXPECT_THAT(available_devices(3, 5), IsEmpty());
  // Index 0 is merely invalid here, while asking QNN for its default device throws.
  EXPECT_FALSE(is_valid_device(3, 5, 0));
  EXPECT_EQ(tarvo_check_condition([] { default_device(3, 5); }),
            "!devices.empty() && \"No available inference devices\"");
  EXPECT_EQ(device_name(3, 1, 0), "Snapdragon(R) X Elite");
  // QNN devices are named by the processor, even though QNN lists no device here.
  EXPECT_EQ(device_name(3, 5, 0), "Snapdragon(R) X Elite");
  // OpenVINO is outside this build, so its device name fails the framework check.
  EXPECT_EQ(tarvo_check_condition([] { device_name(4, 1, 0); }), "false && \"Unsupported framework\"");
}

}  // namespace
}  // namespace tarvo
