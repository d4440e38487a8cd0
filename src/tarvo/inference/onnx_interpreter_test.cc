#include "tarvo/inference/onnx_interpreter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "testing/host_fixture.h"
#include "testing/pinned_thread.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each name must exist as <name>.onnx in the model directory, because SetUpTestSuite packs every
// entry, "corrupt" included.
constexpr const char* kModels[] = {"add",     "float16", "int8",     "two_in_two_out",
                                   "dynamic", "uint8",   "sequence", "corrupt"};

// The path on disk of a test model, used to pack the archive and, in the model_path tests, to load
// the model directly; "add" gives "<dir>/add.onnx".
std::string model_file(const std::string& name) {
  return std::string(ORVALIS_TEST_MODEL_DIR) + "/" + name + ".onnx";
}

// The test models, packed into an archive that the process-wide asset
// manager serves as "test-models/<name>.onnx".
class ONNXInterpreterTest : public ::testing::Test {
 protected:
  // Runs once before the suite: copies each model's bytes into a new archive in a temporary
  // directory and loads it into the asset manager, so any test's model_asset lookup of
  // "test-models/<name>.onnx" finds it.
  static void SetUpTestSuite() {
    archive_dir() = std::make_unique<test_support::TempDir>();
    test_support::FileList files;
    for (const char* name : kModels)
      files.push_back(
          {std::string("test-models/") + name + ".onnx", test_support::read_file(model_file(name))});
    base::AssetManager::instance().load_archive(
        test_support::make_archive(*archive_dir(), "models.vlix", files));
  }
  // The manager keeps the archive open; its file may go.
  static void TearDownTestSuite() { archive_dir().reset(); }
  // A function-local static, so that the two static suite hooks share one directory that lives
  // from set-up until TearDownTestSuite resets it.
  static std::unique_ptr<test_support::TempDir>& archive_dir() {
    static std::unique_ptr<test_support::TempDir> dir;
    return dir;
  }
  // Raises the log threshold above FATAL for each test, so the ERROR and FATAL records that the
  // failure tests provoke are kept out of the output.
  test_support::ScopedLogLevel quiet_{base::LOG_FATAL + 1};

  // Framework 3 selects the ONNX interpreter; the defaults, backend 1 at 32-bit float, give the
  // kDefault plan on the CPU provider, and device 0 only matters to DirectML.
  static InterpreterOptions options_for(const std::string& model, int backend = 1,
                                        int data_type = kDataTypeFloat32) {
    InterpreterOptions options;
    options.model_asset = "test-models/" + model + ".onnx";
    options.framework = 3;
    options.backend = backend;
    options.device = 0;
    options.data_type = data_type;
    return options;
  }
  // Uses EXPECT, not ASSERT, because gtest's ASSERT macros need a void function; a failed
  // initialize() is recorded, yet the interpreter is still returned.
  static std::unique_ptr<Interpreter> loaded(const std::string& model) {
    std::unique_ptr<Interpreter> interpreter = create_interpreter(options_for(model));
    EXPECT_TRUE(interpreter->initialize());
    return interpreter;
  }
};

// Buffers for every input and output of an interpreter, made the way the
// workloads make them.
struct Buffers {
  // One buffer per description in the interpreter's order, so inputs[i] matches model input i;
  // ONNXInterpreter supplies no abstraction, so the buffers fall back to the default one.
  explicit Buffers(Interpreter& interpreter) {
    for (const TensorDescription& d : interpreter.input_descriptions())
      inputs.push_back(std::make_shared<TensorBuffer>(d, &interpreter));
    for (const TensorDescription& d : interpreter.output_descriptions())
      outputs.push_back(std::make_shared<TensorBuffer>(d, &interpreter));
  }
  // Borrowed pointers for run(); the shared_ptrs in inputs and outputs keep the buffers alive for
  // as long as this Buffers lives.
  static std::vector<TensorBuffer*> raw(const std::vector<std::shared_ptr<TensorBuffer>>& buffers) {
    std::vector<TensorBuffer*> out;
    for (const auto& b : buffers) out.push_back(b.get());
    return out;
  }
  bool run(Interpreter& interpreter) { return interpreter.run(raw(inputs), raw(outputs)); }
  // The caller must choose a T that matches the input's data type; nothing here checks it.
  template <typename T>
  T* in(size_t i) {
    return static_cast<T*>(inputs[i]->data());
  }
  template <typename T>
  T* out(size_t i) {
    return static_cast<T*>(outputs[i]->data());
  }

  std::vector<std::shared_ptr<TensorBuffer>> inputs;
  std::vector<std::shared_ptr<TensorBuffer>> outputs;
};

// The expected description of one tensor, with the strides that row_major_strides derives from the
// shape, so a comparison covers the strides as well.
TensorDescription described(const char* name, int index, int data_type, std::vector<int> shape) {
  std::vector<int> strides = row_major_strides(shape);
  return TensorDescription(name, index, data_type, std::move(shape), std::move(strides));
}

// Each case compares the whole description lists with ==, so the names, indices, types and shapes
// must all come out in the session's order, including the -1 of the dynamic model.
TEST_F(ONNXInterpreterTest, InitializeDescribesInputsAndOutputsInTheModelsOrder) {
  struct Case {
    const char* model;
    std::vector<TensorDescription> inputs;
    std::vector<TensorDescription> outputs;
  } cases[] = {
      {"add", {described("x", 0, kDataTypeFloat32, {2, 3})}, {described("y", 0, kDataTypeFloat32, {2, 3})}},
      {"float16",
       {described("h", 0, kDataTypeFloat16, {1, 4})},
       {described("doubled", 0, kDataTypeFloat16, {1, 4})}},
      {"int8", {described("q", 0, kDataTypeInt8, {4})}, {described("negated", 0, kDataTypeInt8, {4})}},
      {"two_in_two_out",
       {described("x", 0, kDataTypeFloat32, {2, 3}), described("indices", 1, kDataTypeInt32, {2})},
       {described("rows", 0, kDataTypeFloat32, {2, 3}), described("sum", 1, kDataTypeFloat32, {2, 3})}},
      // A dynamic dimension stays -1; nothing fixes it.
      {"dynamic",
       {described("x", 0, kDataTypeFloat32, {-1, 4})},
       {described("y", 0, kDataTypeFloat32, {-1, 4})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    std::unique_ptr<Interpreter> interpreter = create_interpreter(options_for(c.model));
    // Framework 3 must make create_interpreter return an ONNXInterpreter; the descriptions are
    // empty until initialize() reads them.
    ASSERT_NE(dynamic_cast<ONNXInterpreter*>(interpreter.get()), nullptr);
    EXPECT_TRUE(interpreter->input_descriptions().empty());
    EXPECT_TRUE(interpreter->initialize());
    EXPECT_EQ(interpreter->input_descriptions(), c.inputs);
    EXPECT_EQ(interpreter->output_descriptions(), c.outputs);
  }
}

TEST_F(ONNXInterpreterTest, RunWritesTheOutputsIntoTheBuffersAtEveryRun) {
  std::unique_ptr<Interpreter> interpreter = loaded("two_in_two_out");
  Buffers buffers(*interpreter);
  // The buffers are the workload's own: the interpreter supplies no memory.
  EXPECT_NE(dynamic_cast<DefaultInterpreterAbstraction*>(buffers.inputs[0]->abstraction()), nullptr);
  // The expected values trace two_in_two_out: indices {1, 0} put row 1 of the 2x3 x before row 0,
  // giving {4,5,6,1,2,3}, and "sum" is x doubled, giving {2,...,12}.
  const float x[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(buffers.in<float>(0), x, sizeof(x));
  buffers.in<int32_t>(1)[0] = 1;
  buffers.in<int32_t>(1)[1] = 0;
  ASSERT_TRUE(buffers.run(*interpreter));
  EXPECT_THAT(std::vector<float>(buffers.out<float>(0), buffers.out<float>(0) + 6),
              ElementsAre(4, 5, 6, 1, 2, 3));
  EXPECT_THAT(std::vector<float>(buffers.out<float>(1), buffers.out<float>(1) + 6),
              ElementsAre(2, 4, 6, 8, 10, 12));

  // A second run over the same buffers sees the new inputs (and the values
  // of the first run are released, which the leak checker watches).
  buffers.in<int32_t>(1)[0] = 0;
  buffers.in<float>(0)[0] = -1;
  // Now indices {0, 0} pick row 0 twice, and x[0] is -1, so "rows" becomes {-1,2,3,-1,2,3}; a
  // stale output from the first run would fail this.
  ASSERT_TRUE(buffers.run(*interpreter));
  EXPECT_THAT(std::vector<float>(buffers.out<float>(0), buffers.out<float>(0) + 6),
              ElementsAre(-1, 2, 3, -1, 2, 3));

  // The element types travel as the session has them.
  std::unique_ptr<Interpreter> half = loaded("float16");
  Buffers h(*half);
  // The float16 model doubles its input, so each element set to the bit pattern named
  // one_and_a_half must come back as the one named three; the values are compared as raw 16-bit
  // words.
  const uint16_t one_and_a_half = 0x3E00, three = 0x4200;
  for (int i = 0; i < 4; ++i) h.in<uint16_t>(0)[i] = one_and_a_half;
  ASSERT_TRUE(h.run(*half));
  EXPECT_EQ(h.out<uint16_t>(0)[3], three);

  std::unique_ptr<Interpreter> quantized = loaded("int8");
  Buffers q(*quantized);
  // The int8 model negates, and -127 rather than -128 keeps every result in range: 127 becomes
  // -127, and -127 becomes 127.
  const int8_t values[4] = {1, -2, 127, -127};
  std::memcpy(q.in<int8_t>(0), values, 4);
  ASSERT_TRUE(q.run(*quantized));
  EXPECT_THAT(std::vector<int8_t>(q.out<int8_t>(0), q.out<int8_t>(0) + 4), ElementsAre(-1, 2, -127, 127));
}

TEST_F(ONNXInterpreterTest, ModelPathIsReadFromTheFileAndTheArchiveIsNotAsked) {
  // With model_asset cleared and model_path set, initialize() creates the session from the file;
  // the asset manager is never consulted.
  InterpreterOptions options = options_for("add");
  options.model_asset.clear();
  options.model_path = model_file("add");
  std::unique_ptr<Interpreter> interpreter = create_interpreter(options);
  ASSERT_TRUE(interpreter->initialize());
  Buffers buffers(*interpreter);
  for (int i = 0; i < 6; ++i) buffers.in<float>(0)[i] = static_cast<float>(i);
  ASSERT_TRUE(buffers.run(*interpreter));
  // Input 5 must give 6 at index 5 of the add model's output.
  EXPECT_EQ(buffers.out<float>(0)[5], 6.0f);
}

// The text of the ONNXException that fn throws, and the log records written
// on the way.
struct Failure {
  // Stays "(no error)" when fn throws no ONNXException; any other exception passes straight
  // through to the test.
  std::string what;
  std::string log;
};

template <typename Fn>
Failure onnx_failure(Fn fn) {
  // Captured from INFO up, so both ONNX Runtime's ERROR text and the interpreter's INFO
  // thread-count record can be seen.
  test_support::LogCapture capture(base::LOG_INFO);
  Failure failure{"(no error)", ""};
  try {
    fn();
  } catch (const ONNXException& e) {
    failure.what = e.what();
  }
  failure.log = capture.text();
  return failure;
}

// Escapes every regex metacharacter so that call text is matched literally; "f(a[i])" becomes
// "f\(a\[i\]\)".
std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The whole exception text must match: the source path, a line number, the call exactly as written
// in the source, then " check failed".
MATCHER_P(IsCheckOf, call, "") {
  return std::regex_match(
      arg, std::regex(R"(src/tarvo/inference/onnx_interpreter\.cc:\d+ )" + escaped(call) + " check failed"));
}

// Each case's call is the source text of the ONNX Runtime call that fails, and its runtime_text a
// piece of the runtime's own message.
TEST_F(ONNXInterpreterTest, FailedCallsAreLoggedWithTheRuntimesTextAndThrownWithTheCall) {
  struct Case {
    const char* name;
    std::function<void()> fn;
    const char* call;
    const char* runtime_text;  // part of ONNX Runtime's own message, logged first
  };
  std::unique_ptr<Interpreter> add = loaded("add");
  std::unique_ptr<Interpreter> two = loaded("two_in_two_out");
  std::unique_ptr<Interpreter> uint8 = loaded("uint8");
  Buffers add_buffers(*add), two_buffers(*two), uint8_buffers(*uint8);
  // Row 5 does not exist in the two-row x, so the buffers wrap without trouble and the failure
  // comes from Run itself.
  two_buffers.in<int32_t>(1)[0] = 5;  // no row 5
  two_buffers.in<int32_t>(1)[1] = 0;
  // Four bytes where the output needs 24.
  auto small = std::make_shared<TensorBuffer>(described("small", 0, kDataTypeInt8, {4}), nullptr);

  // The uint8 input has DataType 0, so its buffer has 0 bytes, and wrapping it with the session's
  // shape fails for lack of space.
  const Case cases[] = {
      {"corrupt model", [] { create_interpreter(options_for("corrupt"))->initialize(); },
       "ort_->CreateSessionFromArray(env_, asset->data, asset->length, session_options_, &session_)",
       "protobuf parsing failed"},
      {"missing file",
       [] {
         InterpreterOptions options = options_for("add");
         options.model_asset.clear();
         options.model_path = model_file("no-such-model");
         create_interpreter(options)->initialize();
       },
       "ort_->CreateSession(env_, options_.model_path.c_str(), session_options_, &session_)",
       "no-such-model"},
      {"DirectML", [] { create_interpreter(options_for("add", 2))->initialize(); },
       "OrtSessionOptionsAppendExecutionProvider_DML(session_options_, options_.device)",
       "DirectML execution provider is not available on this platform"},
      {"unknown input type: a buffer of 0 bytes", [&] { uint8_buffers.run(*uint8); },
       "ort_->CreateTensorWithDataAsOrtValue(memory_info, inputs[i]->data(), inputs[i]->bytes(), "
       "input_onnx_descriptions_[i].first.data(), input_onnx_descriptions_[i].first.size(), "
       "input_onnx_descriptions_[i].second, &input_tensors_[i])",
       "not enough space"},
      {"output buffer too small", [&] { add->run(Buffers::raw(add_buffers.inputs), {small.get()}); },
       "ort_->CreateTensorWithDataAsOrtValue(memory_info, outputs[i]->data(), outputs[i]->bytes(), "
       "output_onnx_descriptions_[i].first.data(), output_onnx_descriptions_[i].first.size(), "
       "output_onnx_descriptions_[i].second, &output_tensors_[i])",
       "not enough space"},
      {"run fails", [&] { two_buffers.run(*two); },
       "ort_->Run(session_, run_options, input_names_.data(), input_tensors_.data(), input_tensors_.size(), "
       "output_names_.data(), output_names_.size(), output_tensors_.data())",
       "indices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Failure failure = onnx_failure(c.fn);
    EXPECT_THAT(failure.what, IsCheckOf(std::string(c.call)));
    // ONNX Runtime's text first, then the exception's own record.
    size_t runtime = failure.log.find(c.runtime_text);
    size_t own = failure.log.find(failure.what);
    EXPECT_NE(runtime, std::string::npos) << failure.log;
    EXPECT_NE(own, std::string::npos) << failure.log;
    EXPECT_LT(runtime, own) << failure.log;
    EXPECT_THAT(failure.log, HasSubstr(":ERROR:onnx_interpreter.cc(")) << failure.log;
  }
}

TEST_F(ONNXInterpreterTest, ModelsThatCannotBeServedFailClearly) {
  // An element type outside the four: a FATAL record and DataType 0.
  test_support::LogCapture capture(base::LOG_INFO);
  std::unique_ptr<Interpreter> uint8 = loaded("uint8");
  EXPECT_THAT(capture.text(), HasSubstr(":FATAL:onnx_interpreter.cc("));
  EXPECT_EQ(uint8->input_descriptions()[0].data_type(), 0);
  // DataType 0 gives a 0-byte buffer, and that empty buffer is what makes the uint8 run fail in
  // the failure test.
  EXPECT_EQ(TensorBuffer(uint8->input_descriptions()[0], uint8.get()).bytes(), 0);

  // A sequence input has no tensor shape to describe.
  EXPECT_EQ(onnx_failure([] { create_interpreter(options_for("sequence"))->initialize(); }).what,
            "Model input 0 is not a tensor");

  // A dynamic dimension cannot become a buffer.
  std::unique_ptr<Interpreter> dynamic = loaded("dynamic");
  // A -1 dimension has no size, so the TensorBuffer constructor throws instead of allocating.
  EXPECT_THROW(TensorBuffer(dynamic->input_descriptions()[0], dynamic.get()), std::invalid_argument);

  // A model that is not in the archive: the asset manager's error, before any session.
  try {
    // A missing asset throws std::runtime_error from the asset manager, naming the asset in
    // quotes; ADD_FAILURE is reached only if nothing throws.
    create_interpreter(options_for("not-there"))->initialize();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to find asset \"test-models/not-there.onnx\"");
  }
}

TEST_F(ONNXInterpreterTest, RunRefusesBuffersThatDoNotMatchTheModel) {
  std::unique_ptr<Interpreter> interpreter = create_interpreter(options_for("two_in_two_out"));
  // run() before initialize() and a second initialize() are both logic errors; they fail before
  // any buffer is checked.
  EXPECT_THROW(interpreter->run({}, {}), std::logic_error);
  ASSERT_TRUE(interpreter->initialize());
  EXPECT_THROW(interpreter->initialize(), std::logic_error);
  Buffers buffers(*interpreter);
  std::vector<TensorBuffer*> inputs = Buffers::raw(buffers.inputs), outputs = Buffers::raw(buffers.outputs);
  try {
    // One input where the model takes two: the message states the expected counts first, then the
    // counts given.
    interpreter->run({inputs[0]}, outputs);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The model takes 2 input and 2 output buffers; run() was given 1 and 2");
  }
  // The counts match here, but a null entry is still refused.
  EXPECT_THROW(interpreter->run({inputs[0], nullptr}, outputs), std::invalid_argument);
}

// Records the session-option calls of a function table before passing them
// on to ONNX Runtime.
std::vector<std::string>& recorded_calls() {
  // Shared by the four recorders below; each case clears it, so it holds only that case's calls.
  static std::vector<std::string> calls;
  return calls;
}

// ORT_API_CALL and noexcept match the table's function-pointer type. Each recorder appends a line
// and then calls the real function, so the session options really change.
OrtStatus* ORT_API_CALL record_disable_mem_pattern(OrtSessionOptions* options) noexcept {
  recorded_calls().push_back("DisableMemPattern");
  return onnx_api()->DisableMemPattern(options);
}

OrtStatus* ORT_API_CALL record_execution_mode(OrtSessionOptions* options, ExecutionMode mode) noexcept {
  // Any mode other than ORT_SEQUENTIAL is recorded as parallel.
  recorded_calls().push_back(mode == ORT_SEQUENTIAL ? "SetSessionExecutionMode(sequential)"
                                                    : "SetSessionExecutionMode(parallel)");
  return onnx_api()->SetSessionExecutionMode(options, mode);
}

OrtStatus* ORT_API_CALL record_config_entry(OrtSessionOptions* options, const char* key,
                                            const char* value) noexcept {
  // Records the key and value as given, as in "AddSessionConfigEntry(session.disable_quant_qdq,
  // 1)".
  recorded_calls().push_back(std::string("AddSessionConfigEntry(") + key + ", " + value + ")");
  return onnx_api()->AddSessionConfigEntry(options, key, value);
}

OrtStatus* ORT_API_CALL record_intra_op_threads(OrtSessionOptions* options, int threads) noexcept {
  recorded_calls().push_back("SetIntraOpNumThreads(" + std::to_string(threads) + ")");
  return onnx_api()->SetIntraOpNumThreads(options, threads);
}

TEST_F(ONNXInterpreterTest, SessionSettingsFollowTheBackendAndPrecision) {
  // A copy of the real table with four entries replaced; every other call, including the DirectML
  // provider, goes straight to ONNX Runtime.
  OrtApi recording = *onnx_api();
  recording.DisableMemPattern = record_disable_mem_pattern;
  recording.SetSessionExecutionMode = record_execution_mode;
  recording.AddSessionConfigEntry = record_config_entry;
  recording.SetIntraOpNumThreads = record_intra_op_threads;
  const std::vector<std::string> directml = {"DisableMemPattern", "SetSessionExecutionMode(sequential)"};
  std::vector<std::string> directml_quantized = directml;
  directml_quantized.push_back("AddSessionConfigEntry(session.disable_quant_qdq, 1)");
  // The process may run on two CPUs, as under `taskset -c 0,1`.
  test_support::PinnedThread pinned(2);
  // Without a thread pinned to two CPUs, the expected counts built on a mask of two would not
  // hold.
  if (!pinned.ok()) GTEST_SKIP() << "needs a thread that may run on 2 CPUs";

  struct Case {
    int backend;
    int data_type;
    int cores;
    // The text written to cpu.max, a quota in microseconds per period.
    const char* cpu_max;  // the cgroup's quota; null for none
    std::vector<std::string> calls;
    const char* threads_record;  // null for none
    bool provider_fails;
  } cases[] = {
      // The CPU provider runs on every physical core the process may use,
      // and on one at least.
      {1,
       kDataTypeFloat32,
       8,
       nullptr,
       {"SetIntraOpNumThreads(2)"},
       "ONNX Runtime intra-op threads 2 (8 physical cores, 2 CPUs in the affinity mask)",
       false},
      {1,
       kDataTypeInt8,
       8,
       "100000 100000\n",
       {"SetIntraOpNumThreads(1)"},
       "ONNX Runtime intra-op threads 1 (8 physical cores, a CPU quota of 1 CPU (100000 us every 100000 us, "
       "cgroup /ci))",
       false},
      {1,
       kDataTypeFloat16,
       1,
       "max 100000\n",
       {"SetIntraOpNumThreads(1)"},
       "ONNX Runtime intra-op threads 1 (1 physical core)",
       false},
      {1,
       kDataTypeFloat32,
       0,
       nullptr,
       {"SetIntraOpNumThreads(1)"},
       "ONNX Runtime intra-op threads 1 (1 physical core)",
       false},
      {1,
       kDataTypeFloat32,
       -4,
       nullptr,
       {"SetIntraOpNumThreads(1)"},
       "ONNX Runtime intra-op threads 1 (1 physical core)",
       false},
      {2, kDataTypeFloat32, 8, nullptr, directml, nullptr, true},
      {2, kDataTypeFloat16, 8, nullptr, directml, nullptr, true},
      {2, kDataTypeInt8, 8, nullptr, directml_quantized, nullptr, true},
  };
  // Worked case 2: cpu.max "100000 100000" grants one CPU, below both the mask's 2 and cores 8, so
  // 1 thread. Cores of 0 and -4 are raised to the minimum of 1, and "max" means no quota.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "backend " << c.backend << " type " << c.data_type << " cores "
                                    << c.cores << " cpu.max " << (c.cpu_max ? c.cpu_max : "none"));
    // The three files put the process in cgroup /ci with the cpu controller and the case's
    // cpu.max; when they are not written, no quota applies.
    test_support::HostFixture host;
    if (c.cpu_max) {
      host.write("/proc/self/cgroup", "0::/ci\n");
      host.write("/sys/fs/cgroup/cgroup.controllers", "cpu\n");
      host.write("/sys/fs/cgroup/ci/cpu.max", c.cpu_max);
    }
    recorded_calls().clear();
    OrtSessionOptionsOwner session_options;
    // New session options for each case, so a config entry set by one DirectML case cannot carry
    // over into the next.
    ASSERT_EQ(onnx_api()->CreateSessionOptions(session_options.out()), nullptr);
    InterpreterOptions options = options_for("add", c.backend, c.data_type);
    options.cores = c.cores;
    Failure failure = onnx_failure(
        [&] { internal::configure_session_options(&recording, session_options.get(), options); });
    EXPECT_EQ(recorded_calls(), c.calls);
    // The thread count that runs and why, in one record (with --verbose).
    if (c.threads_record) {
      // The reason must end the record, right before the log's "\r\n" line ending.
      EXPECT_THAT(failure.log, HasSubstr(std::string(c.threads_record) + "\r\n"));
    }
    // The thread record appears only where expected, which here means only the backend 1 cases.
    EXPECT_EQ(failure.log.find("intra-op threads") != std::string::npos, c.threads_record != nullptr)
        << failure.log;
    // Only the DirectML cases throw, and only after their earlier settings have been recorded.
    EXPECT_EQ(failure.what != "(no error)", c.provider_fails) << failure.what;
    // The configuration entry really is set, ahead of the provider.
    int has_entry = -1;
    ASSERT_EQ(
        onnx_api()->HasSessionConfigEntry(session_options.get(), "session.disable_quant_qdq", &has_entry),
        nullptr);
    // The entry is present only for DirectML at int8; it survives the provider's failure because
    // it is set before the provider is added.
    EXPECT_EQ(has_entry == 1, c.backend == 2 && c.data_type == kDataTypeInt8);
  }
}

}  // namespace
}  // namespace tarvo
