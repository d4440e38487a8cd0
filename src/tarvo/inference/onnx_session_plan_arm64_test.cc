/*
 * Tests the ARM64 session choices in two ways. QnnSessionOptionsTest hands
 * configure_session_options a copy of the runtime's function table whose optimisation-level and
 * provider entries are swapped for recorders, so each case shows which calls the options produce.
 * The provider recorder answers with g_provider_answer, which one test swaps for a failing status.
 * ArmOnnxSessionTest builds real interpreters over the add model: float32 must run on both
 * backends, and float16 on backend 5 must throw, naming the provider call.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/tensor_buffer.h"

#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/inference/onnx_interpreter.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

// A function-local static, so the recorders, which are plain functions with no fixture to reach,
// can append to it; SetUp and each case clear it because it outlives every test.
std::vector<std::string>& calls() {
  static std::vector<std::string> recorded;
  return recorded;
}

// The status the provider call answers with; null for success.
OrtStatus* (*g_provider_answer)() = [] { return static_cast<OrtStatus*>(nullptr); };

// Records the level, then forwards it to the real table so the session options still carry it.
ORT_API_STATUS_IMPL(record_optimization_level, OrtSessionOptions* options, GraphOptimizationLevel level) {
  calls().push_back("SetSessionGraphOptimizationLevel(" + std::to_string(level) + ")");
  return onnx_api()->SetSessionGraphOptimizationLevel(options, level);
}

// Recorded, never passed on: this ONNX Runtime has no QNN provider.
ORT_API_STATUS_IMPL(record_provider, OrtSessionOptions*, const char* name, const char* const* keys,
                    const char* const* values, size_t count) {
  // Builds, for example, "AppendExecutionProvider(QNN, backend_path=libQnnHtp.so, ..., count 3)":
  // the name, each key=value pair in order, then the count.
  std::string call = std::string("AppendExecutionProvider(") + name;
  for (size_t i = 0; i < count; ++i) call += std::string(", ") + keys[i] + "=" + values[i];
  calls().push_back(call + ", count " + std::to_string(count) + ")");
  return g_provider_answer();
}

class QnnSessionOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(onnx_api(), nullptr) << "ONNX Runtime offers API version 22";
    // A copy of the whole table with only two entries replaced, so every other call that
    // configure_session_options makes still reaches the real runtime.
    recording_ = *onnx_api();
    recording_.SetSessionGraphOptimizationLevel = record_optimization_level;
    recording_.SessionOptionsAppendExecutionProvider = record_provider;
    calls().clear();
  }

  void configure(int backend, int data_type) {
    OrtSessionOptionsOwner session_options;
    // Real session options from the real table; only the configuration step goes through the
    // recording table.
    ASSERT_EQ(onnx_api()->CreateSessionOptions(session_options.out()), nullptr);
    InterpreterOptions options;
    options.framework = 3;
    options.backend = backend;
    options.device = 7;  // plays no part
    options.data_type = data_type;
    internal::configure_session_options(&recording_, session_options.get(), options);
  }

  OrtApi recording_;
};

TEST_F(QnnSessionOptionsTest, QnnOnlyForHalfPrecisionAndQuantizedModels) {
  // The two calls expected, in this order, whenever the QNN plan applies.
  const std::vector<std::string> qnn = {
      "SetSessionGraphOptimizationLevel(1)",
      "AppendExecutionProvider(QNN, backend_path=libQnnHtp.so, htp_performance_mode=burst, "
      "enable_htp_fp16_precision=1, count 3)"};
  struct Case {
    int backend;
    int data_type;
    std::vector<std::string> calls;
  } cases[] = {
      {1, kDataTypeFloat32, {}},
      {1, kDataTypeFloat16, {}},
      {1, kDataTypeInt8, {}},
      // Single precision on the QNN backend runs on the CPU provider.
      {5, kDataTypeFloat32, {}},
      {5, kDataTypeFloat16, qnn},
      {5, kDataTypeInt8, qnn},
      // No DirectML on ARM64.
      {2, kDataTypeInt8, {}},
  };
  for (const Case& c : cases) {
    calls().clear();
    configure(c.backend, c.data_type);
    EXPECT_EQ(calls(), c.calls) << "backend " << c.backend << " type " << c.data_type;
  }
  // Pins the value of ORT_ENABLE_BASIC that the "SetSessionGraphOptimizationLevel(1)" record above
  // assumes.
  EXPECT_EQ(ORT_ENABLE_BASIC, 1);
}

TEST_F(QnnSessionOptionsTest, AFailedProviderThrowsWithTheCall) {
  // A status made by the runtime itself, so check_status can read its text and release it.
  g_provider_answer = [] {
    return onnx_api()->CreateStatus(ORT_FAIL, "QNN execution provider is not available");
  };
  try {
    configure(5, kDataTypeInt8);
    ADD_FAILURE() << "no exception";
  } catch (const ONNXException& e) {
    EXPECT_NE(std::string(e.what()).find("src/tarvo/inference/onnx_interpreter.cc:"), std::string::npos)
        << e.what();
    EXPECT_NE(
        std::string(e.what()).find(
            "ort_->SessionOptionsAppendExecutionProvider(session_options_, \"QNN\", options_keys.data(), "
            "options_values.data(), options_keys.size()) check failed"),
        std::string::npos)
        << e.what();
  }
  // Restores success so that later tests in the same process see a provider call that succeeds.
  g_provider_answer = [] { return static_cast<OrtStatus*>(nullptr); };
}

// Sessions of this build's ONNX Runtime library, run under the ARM64
// processor: the "add" test model adds 1 to each of its six inputs.
InterpreterOptions add_model(int backend, int data_type) {
  InterpreterOptions options;
  options.model_path = std::string(ORVALIS_TEST_MODEL_DIR) + "/add.onnx";
  options.framework = 3;
  options.backend = backend;
  options.device = 0;
  options.data_type = data_type;
  return options;
}

TEST(ArmOnnxSessionTest, SinglePrecisionOnTheQnnBackendRunsOnTheCpu) {
  for (int backend : {1, 5}) {
    std::unique_ptr<Interpreter> interpreter = create_interpreter(add_model(backend, kDataTypeFloat32));
    ASSERT_TRUE(interpreter->initialize()) << backend;
    TensorBuffer input(interpreter->input_descriptions().at(0), interpreter.get());
    TensorBuffer output(interpreter->output_descriptions().at(0), interpreter.get());
    float* x = static_cast<float*>(input.data());
    // Inputs -1.0, -0.5, 0, 0.5, 1.0, 1.5; adding 1 gives 0, 0.5, ..., 2.5, which 0.5*i produces
    // exactly in float, so exact equality holds.
    for (int i = 0; i < 6; ++i) x[i] = 0.5f * static_cast<float>(i) - 1.0f;
    ASSERT_TRUE(interpreter->run({&input}, {&output})) << backend;
    const float* y = static_cast<const float*>(output.data());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(y[i], 0.5f * static_cast<float>(i)) << backend << " " << i;
  }
}

TEST(ArmOnnxSessionTest, HalfPrecisionOnTheQnnBackendNeedsTheQnnProvider) {
  // This library carries no QNN execution provider: the session fails with
  // the provider's call, clearly, and does not fall back on its own.
  test_support::ScopedLogLevel quiet(base::LOG_FATAL + 1);
  try {
    create_interpreter(add_model(5, kDataTypeFloat16))->initialize();
    ADD_FAILURE() << "no exception";
  } catch (const ONNXException& e) {
    EXPECT_NE(
        std::string(e.what()).find("ort_->SessionOptionsAppendExecutionProvider(session_options_, \"QNN\""),
        std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace tarvo
