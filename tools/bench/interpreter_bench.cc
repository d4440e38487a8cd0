// interpreter_overhead: what ONNXInterpreter costs over a bare ONNX Runtime
// loop. Both sides run the same model bytes with the session settings of the
// CPU backend (one intra-op thread per physical core the process may use,
// as gadget::compute_threads counts them; ONNX Runtime's
// defaults otherwise): the bare side creates one tensor value per input and
// output over preallocated memory and calls Run, as any C API user would;
// the other side is ONNXInterpreter::run over TensorBuffers made from its
// descriptions.
//
// The sides take turns in blocks of runs within one process, so a change in
// the machine's load falls on both; the first runs of each block are not
// counted (the other session's pool may still be spinning down). Figures are
// medians over every counted run. The same comparison between two bare
// sessions gives the ratio that measurement alone produces on the machine.
//
// Session creation: create_interpreter + initialize (environment, options,
// the model from the archive, the session, the descriptions) against the
// asset read from the archive + CreateSessionFromArray; medians.

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/alloc.h"
#include "base/asset_manager.h"
#include "base/logging.h"
#include "bench.h"
#include "bench_archive.h"
#include "ort_loops.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/onnx_runtime.h"
#include "tarvo/inference/tensor_buffer.h"

namespace {

using bench::BareLoop;
using bench::Block;
using bench::check;
using bench::interleave;
using bench::median;
using bench::seconds_of;
using bench::TensorSpec;
using bench::Timings;

std::string read_model(const std::string& name) {
  std::ifstream in(std::string(ORVALIS_TEST_MODEL_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ONNX Runtime on the CPU, as a workload's default run asks for it.
tarvo::InterpreterOptions cpu_options(const std::string& asset, int cores) {
  tarvo::InterpreterOptions options;
  options.model_asset = asset;
  options.framework = tarvo::kFrameworkONNX;
  options.backend = 1;
  options.device = 0;
  options.cores = cores;
  return options;
}

// The interpreter with its buffers, made as a workload makes them.
class InterpreterLoop {
 public:
  InterpreterLoop(const std::string& asset, int cores) {
    const tarvo::InterpreterOptions options = cpu_options(asset, cores);
    interpreter_ = tarvo::create_interpreter(options);
    interpreter_->initialize();
    for (const auto& d : interpreter_->input_descriptions()) inputs_.push_back(make(d));
    for (const auto& d : interpreter_->output_descriptions()) outputs_.push_back(make(d));
    // A workload keeps its buffer lists from setup on.
    for (auto& b : inputs_) input_pointers_.push_back(b.get());
    for (auto& b : outputs_) output_pointers_.push_back(b.get());
  }
  void run() { interpreter_->run(input_pointers_, output_pointers_); }
  std::vector<TensorSpec> specs(const std::vector<tarvo::TensorDescription>& descriptions) const {
    std::vector<TensorSpec> out;
    for (const auto& d : descriptions) {
      TensorSpec s{d.name(), {d.shape().begin(), d.shape().end()}, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, 0};
      s.bytes = static_cast<size_t>(d.element_count()) * sizeof(float);
      out.push_back(s);
    }
    return out;
  }
  tarvo::Interpreter& interpreter() { return *interpreter_; }

 private:
  std::shared_ptr<tarvo::TensorBuffer> make(const tarvo::TensorDescription& d) {
    auto buffer = std::make_shared<tarvo::TensorBuffer>(d, interpreter_.get());
    Block pattern(static_cast<size_t>(buffer->bytes()));
    std::memcpy(buffer->data(), pattern.data, pattern.size);
    return buffer;
  }

  std::unique_ptr<tarvo::Interpreter> interpreter_;
  std::vector<std::shared_ptr<tarvo::TensorBuffer>> inputs_, outputs_;
  std::vector<tarvo::TensorBuffer*> input_pointers_, output_pointers_;
};

}  // namespace

ORVALIS_BENCH(interpreter_overhead) {
  base::set_min_log_level(base::LOG_WARNING);
  const OrtApi* ort = tarvo::onnx_api();
  tarvo::OrtEnvOwner env;
  check(ort->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "bench", env.out()));
  const int cores = bench::machine_cores();
  const gadget::ComputeThreads threads = gadget::compute_threads(cores);
  fmt::print("intra-op threads on both sides: {} ({})\n", threads.count, threads.reason());

  struct Model {
    const char* file;
    const char* label;
    int blocks, runs, skipped;
  } models[] = {{"add.onnx", "tiny (add, 2x3 floats)", 40, 500, 20},
                {"mobilenet.onnx", "real size (MobileNet v1, 224x224)", 20, 25, 3}};

  bench::BenchArchive archive;
  if (!archive.ok()) return;
  std::vector<std::string> bytes;
  for (const Model& m : models) {
    bytes.push_back(read_model(m.file));
    if (bytes.back().empty()) {
      fmt::print("{} is missing: build the target orvalis_test_models\n", m.file);
      return;
    }
    archive.write(std::string("bench/") + m.file, bytes.back());
  }
  base::AssetManager::instance().load_archive(archive.pack());

  fmt::print("{:<36} {:>12} {:>12} {:>10} {:>8}\n", "model (median of runs)", "bare", "interpreter", "extra",
             "ratio");
  for (size_t i = 0; i < std::size(models); ++i) {
    const Model& m = models[i];
    InterpreterLoop ours(std::string("bench/") + m.file, cores);
    BareLoop bare(env.get(), bytes[i], ours.specs(ours.interpreter().input_descriptions()),
                  ours.specs(ours.interpreter().output_descriptions()), threads.count);
    // A second bare session measured the same way shows how far two equal
    // loops differ on this machine: the floor under the ratio.
    BareLoop control(env.get(), bytes[i], ours.specs(ours.interpreter().input_descriptions()),
                     ours.specs(ours.interpreter().output_descriptions()), threads.count);
    for (int w = 0; w < 3; ++w) {
      bare.run();
      ours.run();
      control.run();
    }
    Timings t = interleave([&] { bare.run(); }, [&] { ours.run(); }, m.blocks, m.runs, m.skipped);
    double b = median(t.first), o = median(t.second);
    Timings floor = interleave([&] { bare.run(); }, [&] { control.run(); }, m.blocks, m.runs, m.skipped);
    fmt::print(
        "{:<36} {:>9.2f} us {:>9.2f} us {:>7.2f} us {:>8.4f}  ({} runs each; bare against bare: {:.4f})\n",
        m.label, b * 1e6, o * 1e6, (o - b) * 1e6, o / b, t.first.size(),
        median(floor.second) / median(floor.first));
  }

  // Session creation, real-size model: on both sides from the model asset
  // in the archive to a session ready to run.
  const int kSessions = 15;
  std::vector<double> direct, through, asset_reads;
  for (int r = 0; r < kSessions; ++r) {
    tarvo::OrtSessionOwner session;
    direct.push_back(seconds_of([&] {
      std::shared_ptr<base::Asset> model = base::AssetManager::instance().get("bench/mobilenet.onnx");
      tarvo::OrtSessionOptionsOwner options;
      check(ort->CreateSessionOptions(options.out()));
      check(ort->SetIntraOpNumThreads(options.get(), threads.count));
      check(
          ort->CreateSessionFromArray(env.get(), model->data(), model->size(), options.get(), session.out()));
    }));
    session.reset();
    asset_reads.push_back(
        seconds_of([&] { bench::keep(base::AssetManager::instance().get("bench/mobilenet.onnx")->size()); }));
    const tarvo::InterpreterOptions o = cpu_options("bench/mobilenet.onnx", cores);
    std::unique_ptr<tarvo::Interpreter> interpreter;  // destroyed outside the timing
    through.push_back(seconds_of([&] {
      interpreter = tarvo::create_interpreter(o);
      interpreter->initialize();
    }));
  }
  double d = median(direct), t = median(through);
  fmt::print(
      "session creation, real size (median of {}): asset read + CreateSessionFromArray {:.2f} ms, "
      "interpreter {:.2f} ms, ratio {:.3f}\n",
      kSessions, d * 1e3, t * 1e3, t / d);
  fmt::print("  the model asset's read from the archive alone ({:.1f} MB): {:.2f} ms\n",
             bytes[1].size() / 1e6, median(asset_reads) * 1e3);
}

// float16_gemm: the matrix product with bias of the half-precision text
// models' transformer layers (x[128,128] W[128,512] + b, MatMul and Add,
// which ONNX Runtime fuses into one Gemm) in float16 against its float32
// twin, as the interpreter's sessions run them. Half precision should cost
// about what single precision does on the CPU; an engine whose float16
// kernels fall back to scalar emulation is hundreds of times slower. Above
// kFloat16Bound the case fails, so the next change of engine shows it.
ORVALIS_BENCH(float16_gemm) {
  constexpr double kFloat16Bound = 10.0;
  base::set_min_log_level(base::LOG_WARNING);
  const OrtApi* ort = tarvo::onnx_api();
  tarvo::OrtEnvOwner env;
  check(ort->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "bench", env.out()));

  const std::string f32 = read_model("gemm_f32.onnx"), f16 = read_model("gemm_f16.onnx");
  if (f32.empty() || f16.empty()) {
    fmt::print("gemm_f32.onnx or gemm_f16.onnx is missing: build the target orvalis_test_models\n");
    bench::fail();
    return;
  }
  auto specs = [](ONNXTensorElementDataType type, size_t element_size) {
    std::vector<TensorSpec> in{{"x", {128, 128}, type, 128 * 128 * element_size}};
    std::vector<TensorSpec> out{{"y", {128, 512}, type, 128 * 512 * element_size}};
    return std::make_pair(in, out);
  };
  const auto [f32_in, f32_out] = specs(ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, 4);
  const auto [f16_in, f16_out] = specs(ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16, 2);
  const int threads = gadget::compute_threads(bench::machine_cores()).count;
  BareLoop single(env.get(), f32, f32_in, f32_out, threads);
  BareLoop half(env.get(), f16, f16_in, f16_out, threads);
  for (int w = 0; w < 3; ++w) {
    single.run();
    half.run();
  }
  Timings t = interleave([&] { single.run(); }, [&] { half.run(); }, 6, 20, 2);
  const double s = median(t.first), h = median(t.second);
  fmt::print(
      "x[128,128] W[128,512] + b (median of {} runs each): float32 {:.3f} ms, float16 {:.3f} ms, "
      "ratio {:.2f} (bound {:.0f})\n",
      t.first.size(), s * 1e3, h * 1e3, h / s, kFloat16Bound);
  if (h / s > kFloat16Bound) {
    fmt::print("FAILED: this ONNX Runtime runs float16 matrix products {:.0f}x slower than float32\n", h / s);
    bench::fail();
  }
}

// first_session [MODEL]: the first session of a fresh process against the
// same session made again, for a model asset of the program's archives
// (default the image classification model at single precision), made as a
// workload's setup makes it (create_interpreter + initialize on the CPU
// backend, one intra-op thread per physical core it may use), each followed by its
// first run over zeroed buffers. Meant to be the only case of its process,
// run once per fresh process: orvalis_bench first_session [MODEL].
ORVALIS_BENCH(first_session) {
  base::set_min_log_level(base::LOG_WARNING);
  const std::string model = bench::arguments().empty() ? "workload/image-classification/mobilenet_v1_f32.onnx"
                                                       : bench::arguments()[0];
  const int cores = bench::machine_cores();
  base::AssetManager::instance().load_archive("tarvo-workload.vlix");
  if (!base::AssetManager::instance().has(model)) {
    fmt::print("the archives hold no model \"{}\"\n", model);
    bench::fail();
    return;
  }
  const tarvo::InterpreterOptions options = cpu_options(model, cores);
  double session[2], run[2];
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<tarvo::Interpreter> interpreter;
    session[i] = seconds_of([&] {
      interpreter = tarvo::create_interpreter(options);
      interpreter->initialize();
    });
    std::vector<std::shared_ptr<tarvo::TensorBuffer>> buffers;
    std::vector<tarvo::TensorBuffer*> inputs, outputs;
    for (const auto& d : interpreter->input_descriptions()) {
      buffers.push_back(std::make_shared<tarvo::TensorBuffer>(d, interpreter.get()));
      std::memset(buffers.back()->data(), 0, static_cast<size_t>(buffers.back()->bytes()));
      inputs.push_back(buffers.back().get());
    }
    for (const auto& d : interpreter->output_descriptions()) {
      buffers.push_back(std::make_shared<tarvo::TensorBuffer>(d, interpreter.get()));
      outputs.push_back(buffers.back().get());
    }
    run[i] = seconds_of([&] { interpreter->run(inputs, outputs); });
  }
  fmt::print(
      "{} ({} intra-op threads): first session {:.1f} ms, its first run {:.1f} ms; "
      "again {:.1f} ms, {:.1f} ms\n",
      model, gadget::compute_threads(cores).count, session[0] * 1e3, run[0] * 1e3, session[1] * 1e3,
      run[1] * 1e3);
}
