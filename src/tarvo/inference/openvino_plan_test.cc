/*
 * Tests plan_openvino_compile against a FakeOpenVINOProbe that holds a CPU, a GPU and an NPU. Each
 * test checks the chosen device, the precision hint, the NPU compile settings and turbo flag, and
 * how the probe was questioned. It also checks that data types and OpenVINO element names map to
 * each other in both directions. OpenVINOModelFiles is checked too: it copies a model asset, plus
 * the .bin weights of an IR model, into a private directory under $TMPDIR that goes away with the
 * object, while a model_path is read where it is. Each OpenVINOModelFilesTest points TMPDIR at its
 * own TempDir and puts the earlier value back afterwards.
 */
#include "tarvo/inference/openvino_plan.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "testing/fake_openvino_probe.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using test_support::FakeOpenVINOProbe;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Config = std::vector<std::pair<std::string, std::string>>;
// The compile configuration every NPU case expects. It is compared as a whole vector, so both the
// order and the exact values matter.
const Config kNpuConfig = {{"NPU_COMPILATION_MODE_PARAMS", "performance-hint-override=latency"},
                           {"NPU_COMPILER_TYPE", "DRIVER"}};

class OpenVINOPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The CPU lists FP32, so a float32 model can fall back to it. The NPU lacks FP32, which the
    // first test relies on.
    probe_.add("CPU", "Test Processor 9000", {"FP32", "FP16", "INT8"});
    probe_.add("GPU.0", "Intel(R) Arc(TM) Graphics", {"FP32", "FP16"});
    probe_.add("NPU", "Intel(R) AI Boost", {"FP16", "INT8"}, 4000);
  }

  // The level is set above LOG_FATAL for the whole fixture. Tests that check a warning open their
  // own LogCapture.
  test_support::ScopedLogLevel quiet_{base::LOG_FATAL + 1};
  FakeOpenVINOProbe probe_;
};

// The NPU lacks FP32, so a float32 model moves to the fallback device given as the last argument,
// and a warning is logged. The plan then carries none of the NPU config or turbo.
TEST_F(OpenVINOPlanTest, Float32OnADeviceWithoutFP32FallsBackToTheCpuWithoutNpuSettings) {
  // NPU_TURBO is reported as supported. This shows that turbo is dropped because of the move, not
  // because the property is missing.
  probe_.supported = {"NPU_TURBO"};
  test_support::LogCapture capture(base::LOG_INFO);
  OpenVINOCompilePlan plan = plan_openvino_compile(probe_, kDataTypeFloat32, "NPU", std::string("CPU"));
  EXPECT_THAT(capture.text(), HasSubstr(":WARNING:openvino_plan.cc("));
  EXPECT_EQ(plan.device, "CPU");
  EXPECT_EQ(plan.precision_hint, "f32");
  EXPECT_FALSE(plan.is_npu);
  EXPECT_FALSE(plan.is_gpu);
  EXPECT_TRUE(plan.compile_config.empty());
  EXPECT_FALSE(plan.npu_turbo);

  // With no CPU device to go to, the plan is refused instead.
  try {
    // std::nullopt as the fallback means there is no CPU device, so planning throws a
    // runtime_error with the exact text below.
    plan_openvino_compile(probe_, kDataTypeFloat32, "NPU", std::nullopt);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "NPU cannot run float32 models and OpenVINO has no CPU device");
  }
}

// Float16 and float32 get an f16 or f32 hint, and int8 and int32 get none. Every NPU case carries
// kNpuConfig, with turbo only when NPU_TURBO is supported. Only the float32 GPU case asks one
// capability question.
TEST_F(OpenVINOPlanTest, PrecisionHintAndNpuSettingsFollowTheModel) {
  struct Case {
    const char* name;
    int data_type;
    const char* device;
    std::vector<std::string> supported;
    std::string hint;
    bool is_gpu, is_npu;
    Config config;
    bool turbo;
    // The number of capability queries the planner is expected to make for this case.
    int capability_questions;
  } cases[] = {
      {"float16 on the NPU", kDataTypeFloat16, "NPU", {"NPU_TURBO"}, "f16", false, true, kNpuConfig, true, 0},
      {"float16, no turbo",
       kDataTypeFloat16,
       "NPU",
       {"NPU_DRIVER_VERSION"},
       "f16",
       false,
       true,
       kNpuConfig,
       false,
       0},
      {"quantized on the NPU", kDataTypeInt8, "NPU", {}, "", false, true, kNpuConfig, false, 0},
      {"float32 on the GPU", kDataTypeFloat32, "GPU.0", {"NPU_TURBO"}, "f32", true, false, {}, false, 1},
      {"int32 on the CPU", kDataTypeInt32, "CPU", {}, "", false, false, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe_.supported = c.supported;
    // Both counters are reset per case; otherwise a count from an earlier case would leak into the
    // next comparison.
    probe_.capability_questions = 0;
    probe_.supported_properties_asked_of.clear();
    OpenVINOCompilePlan plan = plan_openvino_compile(probe_, c.data_type, c.device, std::string("CPU"));
    EXPECT_EQ(plan.device, c.device);
    EXPECT_EQ(plan.precision_hint, c.hint);
    EXPECT_EQ(plan.is_gpu, c.is_gpu);
    EXPECT_EQ(plan.is_npu, c.is_npu);
    EXPECT_EQ(plan.compile_config, c.config);
    EXPECT_EQ(plan.npu_turbo, c.turbo);
    EXPECT_EQ(probe_.capability_questions, c.capability_questions);
    // Turbo is looked up on the plain device name.
    EXPECT_EQ(probe_.supported_properties_asked_of, c.is_npu ? "NPU" : "");
  }
}

// Four data types map to f32, i32, f16 and i8 and back again. Unknown types 0, 5 and -1 throw
// invalid_argument. An unknown name such as u8 does not throw: it gives 0 and logs a failed
// assertion.
TEST(OpenVINOElementTypeTest, EveryDataTypeHasAnElementTypeAndOthersAreRefused) {
  const std::pair<int, const char*> types[] = {
      {kDataTypeFloat32, "f32"}, {kDataTypeInt32, "i32"}, {kDataTypeFloat16, "f16"}, {kDataTypeInt8, "i8"}};
  for (const auto& [data_type, name] : types) {
    EXPECT_STREQ(openvino_element_type(data_type), name);
    EXPECT_EQ(data_type_of_openvino_element(name), data_type);
  }
  for (int data_type : {0, 5, -1}) EXPECT_THROW(openvino_element_type(data_type), std::invalid_argument);
  // The capture opens after the loop, so only the lookup of the unknown name feeds the text that
  // is checked.
  test_support::LogCapture capture(base::LOG_INFO);
  EXPECT_EQ(data_type_of_openvino_element("u8"), 0);
  EXPECT_THAT(capture.text(), HasSubstr("Assert failed: false. "));
}

// Model files are written under a temporary directory of the test's own
// ($TMPDIR points into it while the test runs).
class OpenVINOModelFilesTest : public ::testing::Test {
 protected:
  // Loads one archive into the process-wide AssetManager, once for the suite. It holds an IR pair,
  // an ONNX model, and an XML with no .bin beside it.
  static void SetUpTestSuite() {
    archive_dir() = std::make_unique<test_support::TempDir>();
    base::AssetManager::instance().load_archive(
        test_support::make_archive(*archive_dir(), "openvino-models.vlix",
                                   {{"test-openvino/ir/model_i8.xml", "<net/>"},
                                    {"test-openvino/ir/model_i8.bin", std::string("\0\1\2", 3)},
                                    {"test-openvino/onnx/model.onnx", "onnx bytes"},
                                    {"test-openvino/lonely/weightless.xml", "<net/>"}}));
  }
  // The manager keeps the archive open; its file may go.
  static void TearDownTestSuite() { archive_dir().reset(); }
  // A function-local static holder, so the archive's directory outlives each test and is freed in
  // TearDownTestSuite.
  static std::unique_ptr<test_support::TempDir>& archive_dir() {
    static std::unique_ptr<test_support::TempDir> dir;
    return dir;
  }
  // Saves any existing TMPDIR so that TearDown can restore it, or unset it when there was none.
  void SetUp() override {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir) saved_tmpdir_ = tmpdir;
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // True when no model directory is left in this test's TMPDIR.
  bool temp_is_empty() const { return std::filesystem::is_empty(temp_.path()); }

  // Options that name the model by asset rather than by path.
  static InterpreterOptions model(const std::string& asset) {
    InterpreterOptions options;
    options.model_asset = asset;
    options.framework = 4;
    return options;
  }

  test_support::TempDir temp_;
  std::optional<std::string> saved_tmpdir_;
};

// The IR model and its weights are copied into a fresh directory directly under TMPDIR. A second
// object gets a different directory. Both directories are gone once the objects leave the scope.
TEST_F(OpenVINOModelFilesTest, ModelsGoIntoAPrivateDirectoryThatGoesWithThem) {
  std::string directory;
  {
    OpenVINOModelFiles files(model("test-openvino/ir/model_i8.xml"));
    directory = files.directory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(std::filesystem::path(directory).parent_path(), std::filesystem::path(temp_.path()));
    struct stat st;
    ASSERT_EQ(::stat(directory.c_str(), &st), 0);
    // Only the owner may read, write and search the directory; group and others get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(files.model_path(), directory + "/model_i8.xml");
    EXPECT_EQ(test_support::read_file(directory + "/model_i8.xml"), "<net/>");
    EXPECT_EQ(test_support::read_file(directory + "/model_i8.bin"), std::string("\0\1\2", 3));

    // Two interpreters never share files.
    OpenVINOModelFiles second(model("test-openvino/onnx/model.onnx"));
    EXPECT_NE(second.directory(), directory);
    // The first entry of the second directory is the ONNX file itself.
    EXPECT_EQ(std::filesystem::directory_iterator(second.directory())->path().filename(), "model.onnx");
  }
  // Checked after the block, so it is destruction that removed the directories.
  EXPECT_FALSE(std::filesystem::exists(directory));
  EXPECT_TRUE(temp_is_empty());
}

// A model_path is used as given, spaces included, and no directory is created. A missing asset and
// an XML without its .bin both throw runtime_error.
TEST_F(OpenVINOModelFilesTest, AUsersModelIsReadWhereItIsAndFailuresLeaveNothing) {
  InterpreterOptions options;
  options.model_path = "/models/user model.xml";
  OpenVINOModelFiles files(options);
  EXPECT_EQ(files.model_path(), "/models/user model.xml");
  EXPECT_EQ(files.directory(), "");

  // A missing model, or an IR model without its weights.
  EXPECT_THROW(OpenVINOModelFiles(model("test-openvino/none.onnx")), std::runtime_error);
  try {
    OpenVINOModelFiles weightless(model("test-openvino/lonely/weightless.xml"));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The weights name is the XML name with .bin in place of .xml.
    EXPECT_STREQ(e.what(), "Unable to find asset \"test-openvino/lonely/weightless.bin\"");
  }
  // Neither failed constructor left anything in TMPDIR.
  EXPECT_TRUE(temp_is_empty());
}

}  // namespace
}  // namespace tarvo
