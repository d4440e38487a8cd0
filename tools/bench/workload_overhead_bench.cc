// workload_overhead [IDS...]: what the timed run loop records per inference
// against a bare ONNX Runtime loop that runs the same model over the same
// inputs, for the workloads named (ids and ranges as --workload takes them,
// "1111 1211-1213"), or for every workload.
//
// The run loop side is the real thing: the workload made by its factory and
// set up as the driver does, then Workload::run with no minimum run time;
// its figures are the iteration times that the run loop itself records
// (what the score is made from).
//
// The bare side replays the model runs of one iteration of that workload:
// one pass of run_iteration is watched through a recording interpreter,
// which notes each Run's input and output buffers, and the workload gets its
// own interpreter back before anything is timed. The bare loop has its own
// session (made straight from the model asset's bytes with the same intra-op
// thread count, gadget::compute_threads, ONNX Runtime's defaults otherwise) and its own output memory,
// reads the workload's own input memory (so token ids are the workload's
// ids), and wraps each buffer in a tensor value and calls Run, as any C API
// user would. One pass over the recorded runs is timed as a whole, as the
// run loop times an iteration.
//
// Both sides give one figure per iteration: its time over the runs it made
// (the time per inference). The sides take turns in blocks within one
// process, each block's first iterations not counted (the other session's
// threads may still be spinning); figures are medians of the counted
// iterations. Per workload:
//   ratio        run loop / bare, per inference (goal: at most 1.01)
//   extra/run    the difference per inference in microseconds: the run
//                loop's fixed cost per model run (goal: at most 20 us)
//   noise        a second bare session against the first, measured the same
//                way: the ratio that measurement alone gives on this machine
//   session      create_interpreter + initialize against reading the model
//                asset + CreateSessionFromArray, medians (goal: at most 1.1)
// A workload that cannot be set up or run is reported as not available, and
// the next one runs.

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "bench.h"
#include "ort_loops.h"
#include "tarvo/console/flags.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/inference_workload.h"
#include "tarvo/workload/workload_factories.h"
#include "tarvo/workload_id.h"
#include "tarvo/workload_settings.h"

namespace {

using bench::check;
using bench::median;
using bench::seconds_of;

ONNXTensorElementDataType onnx_type(int data_type) {
  switch (data_type) {
    case tarvo::kDataTypeInt32:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
    case tarvo::kDataTypeFloat16:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16;
    case tarvo::kDataTypeInt8:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8;
    default:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
  }
}

// The buffers of one model run, in the model's input and output order.
struct RecordedRun {
  std::vector<tarvo::TensorBuffer*> inputs, outputs;
};

// Passes every run on to the workload's interpreter and notes its buffers.
// Put in place after the workload's setup made its buffers.
class RecordingInterpreter : public tarvo::Interpreter {
 public:
  explicit RecordingInterpreter(std::unique_ptr<tarvo::Interpreter> real)
      : Interpreter(real->options()), real_(std::move(real)) {
    input_descriptions_ = real_->input_descriptions();
    output_descriptions_ = real_->output_descriptions();
  }
  bool initialize() override { return true; }
  bool run(const std::vector<tarvo::TensorBuffer*>& inputs,
           const std::vector<tarvo::TensorBuffer*>& outputs) override {
    runs.push_back({inputs, outputs});
    return real_->run(inputs, outputs);
  }
  std::unique_ptr<tarvo::Interpreter> release() { return std::move(real_); }

  std::vector<RecordedRun> runs;

 private:
  std::unique_ptr<tarvo::Interpreter> real_;
};

// The workload's interpreter, a protected member of InferenceWorkload,
// reached the way a derived class may name it (never instantiated).
struct InterpreterAccess : tarvo::InferenceWorkload {
  static constexpr auto member = &InterpreterAccess::interpreter_;
};

std::unique_ptr<tarvo::Interpreter>& interpreter_of(tarvo::InferenceWorkload& workload) {
  return workload.*InterpreterAccess::member;
}

// The model runs of one iteration of `workload` (whose setup succeeded).
std::vector<RecordedRun> record_iteration(tarvo::InferenceWorkload& workload) {
  std::unique_ptr<tarvo::Interpreter>& slot = interpreter_of(workload);
  auto recording = std::make_unique<RecordingInterpreter>(std::move(slot));
  RecordingInterpreter* recorder = recording.get();
  slot = std::move(recording);
  int64_t items = 0;
  const bool ok = workload.run_iteration(items);
  std::vector<RecordedRun> runs = std::move(recorder->runs);
  slot = recorder->release();
  if (!ok) throw std::runtime_error("an iteration of the workload failed");
  if (runs.empty()) throw std::runtime_error("an iteration of the workload ran no model");
  return runs;
}

// The bare side: its own session and output memory over the recorded runs.
class BareReplay {
 public:
  BareReplay(OrtEnv* env, const base::Asset& model, const tarvo::Interpreter& described,
             const std::vector<RecordedRun>& runs, int threads)
      : ort_(tarvo::onnx_api()), runs_(runs) {
    check(ort_->CreateSessionOptions(options_.out()));
    check(ort_->SetIntraOpNumThreads(options_.get(), threads));
    check(ort_->CreateSessionFromArray(env, model.data(), model.size(), options_.get(), session_.out()));
    check(ort_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, memory_.out()));
    for (const tarvo::TensorDescription& d : described.input_descriptions()) inputs_.push_back(spec(d));
    for (const tarvo::TensorDescription& d : described.output_descriptions()) outputs_.push_back(spec(d));
    for (const RecordedRun& run : runs_) {
      if (run.inputs.size() != inputs_.size() || run.outputs.size() != outputs_.size())
        throw std::runtime_error("a recorded run does not match the model's inputs and outputs");
      for (tarvo::TensorBuffer* buffer : run.outputs) {
        auto& block = own_outputs_[buffer];
        if (!block) block = std::make_unique<bench::Block>(static_cast<size_t>(buffer->bytes()));
      }
    }
    for (const TensorSpec& s : inputs_) input_names_.push_back(s.name.c_str());
    for (const TensorSpec& s : outputs_) output_names_.push_back(s.name.c_str());
  }

  // Every recorded run once.
  void pass() {
    std::vector<OrtValue*> in(inputs_.size()), out(outputs_.size());
    for (const RecordedRun& run : runs_) {
      for (size_t i = 0; i < in.size(); ++i) in[i] = wrap(inputs_[i], run.inputs[i]->data(), run.inputs[i]);
      for (size_t i = 0; i < out.size(); ++i)
        out[i] = wrap(outputs_[i], own_outputs_.at(run.outputs[i])->data, run.outputs[i]);
      check(ort_->Run(session_.get(), nullptr, input_names_.data(), in.data(), in.size(),
                      output_names_.data(), out.size(), out.data()));
      for (OrtValue* v : in) ort_->ReleaseValue(v);
      for (OrtValue* v : out) ort_->ReleaseValue(v);
    }
  }

 private:
  struct TensorSpec {
    std::string name;
    std::vector<int64_t> shape;
    ONNXTensorElementDataType type;
  };
  static TensorSpec spec(const tarvo::TensorDescription& d) {
    return {d.name(), std::vector<int64_t>(d.shape().begin(), d.shape().end()), onnx_type(d.data_type())};
  }
  OrtValue* wrap(const TensorSpec& s, void* data, const tarvo::TensorBuffer* buffer) {
    OrtValue* value = nullptr;
    check(ort_->CreateTensorWithDataAsOrtValue(memory_.get(), data, static_cast<size_t>(buffer->bytes()),
                                               s.shape.data(), s.shape.size(), s.type, &value));
    return value;
  }

  const OrtApi* ort_;
  const std::vector<RecordedRun>& runs_;
  tarvo::OrtSessionOptionsOwner options_;
  tarvo::OrtSessionOwner session_;
  tarvo::OrtMemoryInfoOwner memory_;
  std::vector<TensorSpec> inputs_, outputs_;
  std::vector<const char*> input_names_, output_names_;
  std::map<const tarvo::TensorBuffer*, std::unique_ptr<bench::Block>> own_outputs_;
};

struct Figures {
  double bare = 0, loop = 0, noise = 0;  // seconds per inference; noise a ratio
  double session_bare = 0, session_interpreter = 0;
  size_t runs = 0, iterations = 0;
};

// Session creation, the model read from the archive on both sides.
void time_session_creation(OrtEnv* env, const tarvo::InterpreterOptions& options, int threads, Figures* f) {
  const OrtApi* ort = tarvo::onnx_api();
  std::vector<double> bare, interpreter;
  for (int r = 0; r < 5; ++r) {
    tarvo::OrtSessionOwner session;
    bare.push_back(seconds_of([&] {
      std::shared_ptr<base::Asset> model = base::AssetManager::instance().get(options.model_asset);
      tarvo::OrtSessionOptionsOwner session_options;
      check(ort->CreateSessionOptions(session_options.out()));
      check(ort->SetIntraOpNumThreads(session_options.get(), threads));
      check(ort->CreateSessionFromArray(env, model->data(), model->size(), session_options.get(),
                                        session.out()));
    }));
    session.reset();
    std::unique_ptr<tarvo::Interpreter> ours;  // destroyed outside the timing
    interpreter.push_back(seconds_of([&] {
      ours = tarvo::create_interpreter(options);
      ours->initialize();
    }));
  }
  f->session_bare = median(bare);
  f->session_interpreter = median(interpreter);
}

// `cores` for the workload (the machine's), `threads` for the bare sides.
Figures measure(OrtEnv* env, int id, int cores, int threads) {
  static const std::atomic<bool> never{false};
  tarvo::WorkloadSettings settings;
  settings.framework_id = tarvo::kFrameworkONNX;
  settings.backend_id = 1;
  settings.device_index = 0;
  settings.cores = cores;
  settings.minimum_runtime = 0;
  settings.stop = &never;
  std::unique_ptr<tarvo::Workload> workload = tarvo::workload_factory(id)(1, id, &settings);
  auto* inference = dynamic_cast<tarvo::InferenceWorkload*>(workload.get());
  if (inference == nullptr) throw std::runtime_error("not an inference workload");
  if (!workload->setup()) throw std::runtime_error("its setup failed");

  Figures f;
  const std::string model_name = inference->model_name();
  time_session_creation(env, interpreter_of(*inference)->options(), threads, &f);

  const std::vector<RecordedRun> runs = record_iteration(*inference);
  f.runs = runs.size();
  std::shared_ptr<base::Asset> model = base::AssetManager::instance().get(model_name);
  BareReplay bare(env, *model, *interpreter_of(*inference), runs, threads);
  BareReplay control(env, *model, *interpreter_of(*inference), runs, threads);
  model.reset();

  // Blocks of about a quarter of a second a side, at least 3 and at most 12
  // iterations each, the first not counted.
  const double one = seconds_of([&] { bare.pass(); });
  const int per_block = std::clamp(static_cast<int>(std::ceil(0.25 / std::max(one, 1e-6))), 3, 12);
  constexpr int kBlocks = 6, kSkipped = 1;
  settings.iterations = static_cast<uint32_t>(per_block);
  const double n = static_cast<double>(runs.size());

  std::vector<double> bare_times, loop_times, control_times, floor_times;
  auto bare_block = [&](BareReplay& replay, std::vector<double>& into) {
    for (int r = 0; r < per_block; ++r) {
      const double s = seconds_of([&] { replay.pass(); });
      if (r >= kSkipped) into.push_back(s / n);
    }
  };
  auto loop_block = [&] {
    const tarvo::WorkloadResult result = workload->run();
    if (result.aborted) throw std::runtime_error("the run loop was aborted");
    for (size_t r = kSkipped; r < result.runtimes.size(); ++r) loop_times.push_back(result.runtimes[r] / n);
  };
  for (int block = 0; block < kBlocks; ++block) {
    // Alternate which side goes first, so neither always follows the other.
    if (block % 2 == 0) {
      bare_block(bare, bare_times);
      loop_block();
    } else {
      loop_block();
      bare_block(bare, bare_times);
    }
    bare_block(control, control_times);
    bare_block(bare, floor_times);
  }
  f.bare = median(bare_times);
  f.loop = median(loop_times);
  f.noise = median(control_times) / median(floor_times);
  f.iterations = loop_times.size();
  return f;
}

// The ids named on the command line, every workload id without any.
std::set<int> chosen_ids() {
  if (bench::arguments().empty()) return tarvo::all_workload_ids();
  std::set<int> ids;
  for (const std::string& argument : bench::arguments()) {
    std::vector<tarvo::IdRange> ranges;
    try {
      ranges = tarvo::parse_id_ranges(argument);
    } catch (const std::exception&) {
    }
    std::set<int32_t> named;
    tarvo::insert_id_ranges(ranges, &named);
    bool any = false;
    for (int id : named) {
      if (tarvo::all_workload_ids().count(id) == 0) continue;
      ids.insert(id);
      any = true;
    }
    if (!any) {
      fmt::print("\"{}\" names no workload; tarvo_x86_64 --workload-list lists them\n", argument);
      bench::fail();
    }
  }
  return ids;
}

}  // namespace

ORVALIS_BENCH(workload_overhead) {
  base::set_min_log_level(base::LOG_FATAL);
  base::AssetManager::instance().load_archive("tarvo.vlix");
  base::AssetManager::instance().load_archive("tarvo-workload.vlix");
  tarvo::OrtEnvOwner env;
  check(tarvo::onnx_api()->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "bench", env.out()));
  const int cores = bench::machine_cores();
  const gadget::ComputeThreads threads = gadget::compute_threads(cores);
  const std::set<int> ids = chosen_ids();
  if (ids.empty()) {
    bench::fail();
    return;
  }

  fmt::print("intra-op threads on both sides: {} ({}); per inference, medians of the counted iterations\n",
             threads.count, threads.reason());
  fmt::print("{:<36} {:>5} {:>11} {:>11} {:>7} {:>10} {:>7} {:>10} {:>10} {:>7}\n", "workload", "runs",
             "bare", "run loop", "ratio", "extra/run", "noise", "session", "ours", "ratio");
  for (int id : ids) {
    const std::string name = fmt::format("{} {}", id, tarvo::workload_name(id));
    try {
      const Figures f = measure(env.get(), id, cores, threads.count);
      fmt::print(
          "{:<36} {:>5} {:>8.3f} ms {:>8.3f} ms {:>7.4f} {:>7.1f} us {:>7.4f} {:>7.1f} ms {:>7.1f} ms "
          "{:>7.3f}\n",
          name, f.runs, f.bare * 1e3, f.loop * 1e3, f.loop / f.bare, (f.loop - f.bare) * 1e6, f.noise,
          f.session_bare * 1e3, f.session_interpreter * 1e3, f.session_interpreter / f.session_bare);
    } catch (const std::exception& e) {
      fmt::print("{:<36} not available: {}\n", name, e.what());
    }
    std::fflush(stdout);
  }
}
