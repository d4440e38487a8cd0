/*
 * Tests make_model_table and the InferenceWorkload base through FakeInferenceWorkload, a subclass
 * over the bert_tiny table that counts model_name calls. Each test's SetUp loads, once per
 * process, a small archive into the process-wide AssetManager. The tests cover table contents and
 * lookups, which files construction prefetches, every failing branch of setup with its ERROR text,
 * and the labels and images readers. The readers are checked on good, empty, misnamed and missing
 * files.
 */
#include "tarvo/workload/inference_workload.h"

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "testing/error_text.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

// The trailing slash matters: the prefetch pattern and make_model_table both build paths from this
// value.
const char kDirectory[] = "workload/text-classification/";

// Loads, once per process, an archive with a text-classification directory
// (labels, images, one quantized ONNX model file and a file no workload
// prefetches) and a directory whose lists are empty, into the process-wide
// manager that workloads use.
void load_test_archive() {
  // Static so the archive file outlives every test that reads from it.
  static test_support::TempDir dir;
  // A static initialized by a lambda runs the load once; later SetUp calls only touch the flag.
  static const bool loaded = [] {
    // The null in images.json checks that null gives "". The empty labels array checks the
    // invalid_argument path. empty/images.json names its array "pictures", so the "images" lookup
    // fails in the JSON layer.
    base::AssetManager::instance().load_archive(test_support::make_archive(
        dir, "workloads.vlix",
        {{"workload/text-classification/labels.json", R"({"labels": ["negative", "positive"]})"},
         {"workload/text-classification/images.json", R"({"images": ["a.png", null, "c.jpg"]})"},
         {"workload/text-classification/reviews.txt", "good\n"},
         {"workload/text-classification/bert_tiny_i8_QDQ.onnx", "model bytes"},
         {"workload/empty/labels.json", R"({"labels": []})"},
         {"workload/empty/images.json", R"({"pictures": ["a.png"]})"}}));
    return true;
  }();
  (void)loaded;
}

// A workload over the text-classification table whose model_name calls are
// counted.
class FakeInferenceWorkload : public InferenceWorkload {
 public:
  // Section id is fixed at 1, and dir defaults to the text-classification directory.
  FakeInferenceWorkload(int workload_id, const WorkloadSettings* settings,
                        const std::string& dir = kDirectory)
      : InferenceWorkload(1, workload_id, settings, dir) {}

  const ModelTable& models() const override {
    // Static, so the first instance to call it fixes the table (from its directory_) for every
    // later instance.
    static const ModelTable table = make_model_table(directory_, "bert_tiny", 1211);
    return table;
  }
  std::string model_name() const override {
    // The counter shows whether setup asked for a table name or used model_path.
    ++model_name_calls;
    return InferenceWorkload::model_name();
  }
  // Each iteration reports one item and never fails.
  bool run_iteration(int64_t& items) override {
    items = 1;
    return true;
  }
  double validate() override { return 1.0; }

  mutable int model_name_calls = 0;
};

class InferenceWorkloadTest : public ::testing::Test {
 protected:
  void SetUp() override { load_test_archive(); }

  // setup's result, with the ERROR records it wrote.
  bool setup_logged(FakeInferenceWorkload& workload, std::string* log) {
    // Only records written during setup are captured, so each case sees its own errors.
    test_support::LogCapture capture(base::LOG_ERROR);
    bool ok = workload.setup();
    *log = capture.text();
    return ok;
  }

  test_support::ScopedLogLevel quiet_{base::LOG_FATAL};
  // Workloads keep a pointer to this, so a case changes framework_id or model_path here before
  // building its workload.
  WorkloadSettings settings_;
};

TEST_F(InferenceWorkloadTest, ModelTablesFollowTheFamilyRule) {
  // With base "bert_tiny" and id 1211, each framework maps 1211, 1212 and 1213 to the
  // directory-joined f32, f16 and quantized names.
  ModelTable table = make_model_table(kDirectory, "bert_tiny", 1211);
  const std::string d = "workload/text-classification/bert_tiny";
  const ModelTable expected = {
      {1, {{1211, d + "_f32.tflite"}, {1212, d + "_f16.tflite"}, {1213, d + "_i8.tflite"}}},
      {2, {{1211, d + "_f32.mlmodelc"}, {1212, d + "_f16.mlmodelc"}, {1213, d + "_i8.mlmodelc"}}},
      {3, {{1211, d + "_f32.onnx"}, {1212, d + "_f16.onnx"}, {1213, d + "_i8_QDQ.onnx"}}},
      {4, {{1211, d + "_f32.onnx"}, {1212, d + "_f16.onnx"}, {1213, d + "_i8.xml"}}},
  };
  EXPECT_EQ(table, expected);

  // Framework ids 5 and 0 have no table, and 1111 is outside 1211-1213, so all three give "".
  struct Case {
    int framework, workload;
    std::string name;
  } cases[] = {
      {3, 1213, d + "_i8_QDQ.onnx"},
      {4, 1213, d + "_i8.xml"},
      {4, 1212, d + "_f16.onnx"},
      {1, 1211, d + "_f32.tflite"},
      {5, 1211, ""},
      {0, 1211, ""},
      {3, 1111, ""},  // another workload's id
  };
  for (const Case& c : cases) {
    settings_.framework_id = c.framework;
    // model_name reads the framework through the settings pointer when called, so the value set
    // just above is the one used.
    FakeInferenceWorkload workload(c.workload, &settings_);
    EXPECT_EQ(workload.model_name(), c.name) << c.framework << " " << c.workload;
  }
}

TEST_F(InferenceWorkloadTest, ConstructionPrefetchesTheDirectorysDataButNoModel) {
  // Construction logs one INFO "prefetching" record per file it reads.
  test_support::LogCapture capture(base::LOG_INFO);
  FakeInferenceWorkload workload(1211, &settings_);
  std::string log = capture.text();
  std::vector<std::string> prefetched;
  // Takes the path between "] prefetching " and the record's \r\n ending.
  std::regex record(R"(\] prefetching ([^\r]*)\r\n)");
  for (std::sregex_iterator it(log.begin(), log.end(), record), end; it != end; ++it)
    prefetched.push_back((*it)[1]);
  // Sorted so the comparison does not rest on the order of records.
  std::sort(prefetched.begin(), prefetched.end());
  // bert_tiny_i8_QDQ.onnx is in the archive but absent here, because .onnx is not in the prefetch
  // pattern.
  EXPECT_EQ(prefetched, (std::vector<std::string>{"workload/text-classification/images.json",
                                                  "workload/text-classification/labels.json",
                                                  "workload/text-classification/reviews.txt"}));
  EXPECT_TRUE(workload.is_inference());
}

TEST_F(InferenceWorkloadTest, SetupFailsWithAnErrorWhenNoModelOrInterpreterCanBeHad) {
  struct Case {
    const char* what;
    int framework, workload;
    const char* model_path;
    const char* error;
    int model_name_calls;
  } cases[] = {
      {"no table entry", 5, 1213, "", "has no model for framework 5", 1},
      {"model not in the archives", 3, 1211, "",
       "the archives hold no model \"workload/text-classification/bert_tiny_f32.onnx\"", 1},
      {"no interpreter for the framework", 1, 1211, "/tmp/model.tflite", "framework 1 has no interpreter", 0},
      // Core ML needs no asset; this build has no interpreter for it.
      {"Core ML", 2, 1211, "", "framework 2 has no interpreter", 1},
  };
  for (const Case& c : cases) {
    settings_.framework_id = c.framework;
    settings_.model_path = c.model_path;
    FakeInferenceWorkload workload(c.workload, &settings_);
    std::string log;
    EXPECT_FALSE(setup_logged(workload, &log)) << c.what;
    // Matched as a substring, since records carry a prefix before the message.
    EXPECT_NE(log.find(c.error), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(workload.model_name_calls, c.model_name_calls) << c.what;
  }
}

TEST_F(InferenceWorkloadTest, LabelsAndImagesLists) {
  FakeInferenceWorkload workload(1211, &settings_);
  EXPECT_EQ(workload.labels(), (std::vector<std::string>{"negative", "positive"}));
  // The JSON null element comes back as an empty string.
  EXPECT_EQ(workload.images(), (std::vector<std::string>{"a.png", "", "c.jpg"}));

  // A different directory changes only the data files read; models() keeps the first table built.
  FakeInferenceWorkload empty(1211, &settings_, "workload/empty/");
  try {
    empty.labels();
    // Reached only if labels did not throw.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "json file workload/empty/labels.json does not contain an array named labels");
  }
  // No member "images": the JSON layer's error.
  EXPECT_EQ(test_support::error_text([&] { empty.images(); }), "JSON value is not an array or an object");
  // Construction over a directory with no files does not throw; only the later read fails with the
  // asset layer's error.
  FakeInferenceWorkload missing(1211, &settings_, "workload/missing/");
  EXPECT_EQ(test_support::error_text([&] { missing.labels(); }),
            "Unable to find asset \"workload/missing/labels.json\"");
}

}  // namespace
}  // namespace tarvo
