// What the workload tests share: a workload over a fake model, its files
// packed as the process's one archive, and quiet logs.
//
//   class ClassificationTest : public test_support::WorkloadTest<> {};
//
//   TEST_F(ClassificationTest, Scores) {
//     load_files(files, {{kDir + "labels.json", R"({"labels": ["a"]})"}});
//     test_support::FakeModel<ImageClassificationWorkload> workload(1111, &settings_);
//     bool ok = false;
//     FakeInterpreter* fake =
//         workload.fake_setup(kDataTypeFloat32, {1, 2, 2, 3}, kDataTypeFloat32, {1, 4}, &ok);
//     fake->outputs = {{tensor_bytes(std::vector<float>{0, 0, 1, 0})}};
//     ...
//
// A test that reads a workload's own members derives from FakeModel<W>.

#ifndef TESTING_WORKLOAD_HARNESS_H_
#define TESTING_WORKLOAD_HARNESS_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/workload_settings.h"
#include "testing/fake_interpreter.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace test_support {

// The workload W (section 1) whose setup runs over a fake model: fake_setup
// puts a `Fake` (FakeInterpreter, or a class made from the same two lists)
// where InferenceWorkload::setup would put the real interpreter, then
// prepares the tensors as W's setup does next.
template <typename W, typename Fake = FakeInterpreter>
class FakeModel : public W {
 public:
  FakeModel(int workload_id, const tarvo::WorkloadSettings* settings) : W(1, workload_id, settings) {}

  // The fake of these inputs and outputs; *ok is what preparing said.
  Fake* fake_setup(std::vector<tarvo::TensorDescription> inputs,
                   std::vector<tarvo::TensorDescription> outputs, bool* ok) {
    auto fake = std::make_unique<Fake>(std::move(inputs), std::move(outputs));
    Fake* raw = fake.get();
    this->interpreter_ = std::move(fake);
    *ok = this->prepare_tensors();
    return raw;
  }
  // One input "in" and one output "out".
  Fake* fake_setup(int input_type, std::vector<int> input_shape, int output_type,
                   std::vector<int> output_shape, bool* ok) {
    return fake_setup({describe("in", input_type, std::move(input_shape))},
                      {describe("out", output_type, std::move(output_shape))}, ok);
  }
  // One float picture input "in" and the given outputs.
  Fake* fake_setup(std::vector<int> input_shape, std::vector<tarvo::TensorDescription> outputs, bool* ok) {
    return fake_setup({describe("in", tarvo::kDataTypeFloat32, std::move(input_shape))}, std::move(outputs),
                      ok);
  }
};

// `files` with each of `changes` in place of the file of its name, or added.
inline FileList with_changes(FileList files, const FileList& changes) {
  for (const auto& change : changes) {
    std::erase_if(files, [&](const auto& file) { return file.first == change.first; });
    files.push_back(change);
  }
  return files;
}

// The text of images.json in `dir` listing `names` of that directory, in
// their order.
inline std::string images_json(const std::string& dir, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + dir + name + "\"";
  return "{\"images\": [" + list + "]}";
}

// A model of one input and one output, as a case of a table: what it
// stands for, the input's shape, the output's type and shape.
struct ModelShapes {
  const char* what;
  std::vector<int> input;
  int output_type;
  std::vector<int> output;
};

// Expects `setup(&ok)`, a workload's set-up over a model it is to refuse,
// to leave ok false and to write an ERROR record that holds `error` (any
// ERROR record for ":ERROR:"); `what` names the case in a failure.
template <typename Setup>
void expect_refused(Setup&& setup, const std::string& error, const std::string& what) {
  bool ok = true;
  const std::string log = log_of(base::LOG_ERROR, [&] { setup(&ok); });
  EXPECT_FALSE(ok) << what;
  EXPECT_NE(log.find(error), std::string::npos) << what << ": " << log;
}

// The fixture of a workload test (Base: ::testing::Test, or a
// TestWithParam): log records below FATAL are kept quiet, load_files packs
// the workload's files as the process's one archive, which is cleared
// after the test, and settings_ are the settings the workloads get.
template <typename Base = ::testing::Test>
class WorkloadTest : public Base {
 protected:
  void TearDown() override { base::AssetManager::instance().clear(); }

  void load_files(const FileList& files, const FileList& changes = {}) {
    base::AssetManager::instance().clear();
    base::AssetManager::instance().load_archive(make_archive(dir_, "w.vlix", with_changes(files, changes)));
  }

  ScopedLogLevel quiet_{base::LOG_FATAL};
  TempDir dir_;
  tarvo::WorkloadSettings settings_;
};

}  // namespace test_support

#endif  // TESTING_WORKLOAD_HARNESS_H_
