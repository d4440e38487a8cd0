// The real workload archive (bin/tarvo-workload.vlix, made by tools/assets)
// through the real engine: the stored pictures decode to the pixels the
// builder computed its references from, and every built workload runs at
// SP, HP and Q through ONNX Runtime's CPU provider with its accuracy above
// a floor.
//
// SP accuracy measures agreement with the builder's torch references, so it
// must be all but perfect (0.99). HP and Q accuracy measure what float16
// and int8 lose against float32; their floors catch a broken model or
// pipeline (which agrees on a small share at most) and leave room for the
// float16 and int8 kernels of other processors: measured here, float16
// loses under 0.2% and int8 under 4% (segmentation). The detection
// workloads average an F1 over six to eight pictures, where one box lost or
// gained costs a picture a fifth or more of its F1, so their floors sit
// lower; measured here, float16 changes no box and int8 one of object
// detection's (0.96). Pose estimation scores each
// keypoint all or nothing (a keypoint one cell off scores 0), so one keypoint
// moved costs a picture a tenth or more; its floors sit as the detection
// workloads' do.
// Depth estimation's grey picture stretches each map between the map's own
// smallest and largest value, so what float16 and int8 round shows in every
// pixel (accuracy 0.99 and 0.91 here); its int8 floor sits as the detection
// workloads' do, and still catches a broken pipeline, whose pictures differ
// from the references by 64 grey levels and more.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/crypto/sha1.h"
#include "base/file_path.h"
#include "base/image.h"
#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/workload/workload.h"
#include "tarvo/workload/workload_factories.h"
#include "tarvo/workload_id.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

void load_real_archive() {
  base::AssetManager::instance().clear();
  base::AssetManager::instance().load_archive(base::FilePath::join(ORVALIS_BIN_DIR, "tarvo-workload.vlix"));
}

TEST(WorkloadAssetsTest, StoredPicturesDecodeToThePixelsOfTheReferences) {
  load_real_archive();
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ORVALIS_WORKLOAD_REPORTS_DIR)) {
    base::JSONValue report = base::JSONValue::parse_text([&] {
      std::ifstream in(entry.path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }());
    base::JSONValue stored = report.object_get("pictures");
    for (const std::string& name : stored.keys()) {
      base::JSONValue expected = stored.object_get(name);
      base::Image<unsigned char> image =
          base::AssetManager::instance().load_image(name, static_cast<base::ImageFormat>(1), 256);
      ASSERT_EQ(image.format(), base::kImageFormatRGB) << name;
      ASSERT_EQ(image.width(), expected.object_get("width").get_int()) << name;
      ASSERT_EQ(image.height(), expected.object_get("height").get_int()) << name;
      std::string rows;
      for (int y = 0; y < image.height(); ++y) {
        rows.append(reinterpret_cast<const char*>(image.data()) + static_cast<size_t>(y) * image.stride(),
                    static_cast<size_t>(image.width()) * 3);
      }
      EXPECT_EQ(base::sha1_hex(rows), expected.object_get("sha1").get_string()) << name;
      ++pictures;
    }
  }
  // 24 to classify, 5 to segment, 10 for poses, 6 or more each to detect
  // objects and faces in, 17 for depth, 10 to stylise, 6 to enlarge.
  EXPECT_GE(pictures, 84);
}

struct Floor {
  int workload_id;
  double accuracy;
};

// How CTest names each case.
void PrintTo(const Floor& floor, std::ostream* out) {
  *out << workload_name(floor.workload_id) << " from " << floor.accuracy;
}

class WorkloadEndToEndTest : public ::testing::TestWithParam<Floor> {};

TEST_P(WorkloadEndToEndTest, RunsThroughOnnxRuntimeAboveItsAccuracyFloor) {
  test_support::ScopedLogLevel errors(base::LOG_ERROR);
  load_real_archive();
  WorkloadSettings settings;
  settings.framework_id = 3;  // ONNX Runtime
  settings.backend_id = 1;    // CPU
  settings.device_index = 0;
  settings.iterations = 1;
  settings.minimum_runtime = 0.0;
  const int id = GetParam().workload_id;
  std::unique_ptr<Workload> workload = workload_factory(id)(1, id, &settings);
  ASSERT_TRUE(workload->is_inference());
  ASSERT_TRUE(workload->setup()) << workload_name(id);
  WorkloadResult result = workload->run();
  ASSERT_FALSE(result.aborted);
  ASSERT_EQ(result.accuracy.size(), 1u);
  EXPECT_GT(result.work.at(0), 0);
  EXPECT_GE(result.accuracy[0], GetParam().accuracy) << workload_name(id);
  std::cout << workload_name(id) << ": accuracy " << result.accuracy[0] << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Workloads, WorkloadEndToEndTest,
    ::testing::Values(Floor{1111, 0.99}, Floor{1112, 0.97}, Floor{1113, 0.90}, Floor{1121, 0.99},
                      Floor{1122, 0.97}, Floor{1123, 0.90}, Floor{1131, 0.99}, Floor{1132, 0.90},
                      Floor{1133, 0.80}, Floor{1141, 0.99}, Floor{1142, 0.90}, Floor{1143, 0.80},
                      Floor{1151, 0.99}, Floor{1152, 0.90}, Floor{1153, 0.80}, Floor{1161, 0.99},
                      Floor{1162, 0.97}, Floor{1163, 0.80}, Floor{1171, 0.99}, Floor{1172, 0.97},
                      Floor{1173, 0.90}, Floor{1181, 0.99}, Floor{1182, 0.97}, Floor{1183, 0.90},
                      Floor{1211, 0.99}, Floor{1212, 0.97}, Floor{1213, 0.90}, Floor{1221, 0.99},
                      Floor{1222, 0.90}, Floor{1223, 0.75}),
    [](const ::testing::TestParamInfo<Floor>& info) { return std::to_string(info.param.workload_id); });

}  // namespace
}  // namespace tarvo
