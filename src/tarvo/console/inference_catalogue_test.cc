/*
 * Checks both listings against their exact expected text. The first test builds a fake machine
 * from a fake OpenVINO probe and a list of display adapters. The second test reads the real
 * machine and skips itself when this build has OpenVINO. TearDown resets the machine after each
 * test, so a fake one never reaches the next test.
 */
#include "tarvo/console/inference_catalogue.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/gadget/system_metrics.h"
#include "base/logging.h"
#include "tarvo/inference/openvino_runtime.h"
#include "testing/fake_device_discovery.h"
#include "testing/fake_openvino_probe.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

using test_support::FakeOpenVINOProbe;

class InferenceCatalogueListingTest : public ::testing::Test {
 protected:
  void TearDown() override { test_support::reset_machine(); }

  // Keeps the threshold one above base::LOG_FATAL for each test's whole lifetime.
  test_support::ScopedLogLevel quiet_{base::LOG_FATAL + 1};
};

// One row per device of each offered backend, in the catalogue's order.
TEST_F(InferenceCatalogueListingTest, TableOfAMachineWithDevicesOnEveryBackend) {
  auto probe = std::make_shared<FakeOpenVINOProbe>();
  probe->add("CPU", "Test Processor 9000");
  probe->add("GPU.0", "AMD Radeon");  // not offered
  probe->add("NPU", "Intel(R) AI Boost", {}, 2540);
  // Two display adapters; per the expected table, only the second appears, as the DirectML device
  // with ID 1.
  test_support::use_machine(
      probe, {{0, 0x1414, 0x8C, 0, L"Microsoft Basic Render Driver"}, {1, 0x1002, 0x73BF, 0, L"AMD Radeon"}});
  std::ostringstream table;
  print_inference_catalogue(table);
  // OpenVINO lists the CPU and the NPU with device IDs 0 and 2; GPU.0 gets no row.
  EXPECT_EQ(table.str(),
            "+-----------+----+----------+----+---------------------+----+\n"
            "| Framework | ID | Backend  | ID | Device              | ID |\n"
            "+-----------+----+----------+----+---------------------+----+\n"
            "| ONNX      | 3  | CPU      | 1  | Test Processor 9000 | 0  |\n"
            "+-----------+----+----------+----+---------------------+----+\n"
            "| ONNX      | 3  | DirectML | 2  | AMD Radeon          | 1  |\n"
            "+-----------+----+----------+----+---------------------+----+\n"
            "| OpenVINO  | 4  | CPU      | 1  | Test Processor 9000 | 0  |\n"
            "+-----------+----+----------+----+---------------------+----+\n"
            "| OpenVINO  | 4  | NPU      | 3  | Intel(R) AI Boost   | 2  |\n"
            "+-----------+----+----------+----+---------------------+----+\n");
}

// The listings of --ai-list and --ai-list-json on this machine: ONNX Runtime
// on the CPU, and OpenVINO (not in this build) without backends.
TEST_F(InferenceCatalogueListingTest, ListingsOfThisMachine) {
  if (make_openvino_probe() != nullptr)
    GTEST_SKIP() << "this build has OpenVINO: the listing depends on its devices";
  // The system information names the processor; it reads the device
  // database from the program's archive.
  base::AssetManager::instance().load_archive("tarvo.vlix");
  // The processor name the CPU row is expected to show.
  const std::string cpu = gadget::system_metric_value(9);
  ASSERT_FALSE(cpu.empty());
  // The Device column is as wide as the longer of the processor name and "Device" (6). A
  // 19-character name gives no pad and 21 dashes; a 3-character name gives 3 spaces of pad and 8
  // dashes.
  const std::string pad(std::max<size_t>(cpu.size(), 6) - cpu.size(), ' ');
  const std::string dashes(std::max<size_t>(cpu.size(), 6) + 2, '-');
  const std::string border = "+-----------+----+---------+----+" + dashes + "+----+\n";
  std::ostringstream table;
  print_inference_catalogue(table);
  // The header pads "Device" by the column width minus 6.
  EXPECT_EQ(table.str(), border + "| Framework | ID | Backend | ID | Device" +
                             std::string(std::max<size_t>(cpu.size(), 6) - 6, ' ') + " | ID |\n" + border +
                             "| ONNX      | 3  | CPU     | 1  | " + cpu + pad + " | 0  |\n" + border);

  // OpenVINO has no table row, yet the JSON still lists it with an empty "backends" array.
  EXPECT_EQ(inference_catalogue_json(), R"({
  "frameworks": [
    {
      "backends": [
        {
          "devices": [
            {
              "id": 0,
              "name": ")" + cpu + R"("
            }
          ],
          "id": 1,
          "name": "CPU"
        }
      ],
      "id": 3,
      "name": "ONNX"
    },
    {
      "backends": [],
      "id": 4,
      "name": "OpenVINO"
    }
  ]
})");
}

}  // namespace
}  // namespace tarvo
