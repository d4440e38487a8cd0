// Shared pieces of the benchmarks that compare our ONNX Runtime road with a
// bare C API loop: aligned input blocks, the bare loop itself, medians, and
// the interleaving of two sides in blocks of runs.

#ifndef TOOLS_BENCH_ORT_LOOPS_H_
#define TOOLS_BENCH_ORT_LOOPS_H_

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/asset_manager.h"
#include "base/gadget/processor/compute_threads.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/console/flags.h"
#include "tarvo/inference/onnx_runtime.h"

namespace bench {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double seconds_of(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void check(OrtStatus* status) { ORT_CHECK(status, "bench"); }

// One buffer of 64-byte aligned memory, filled with a small repeating pattern
// (valid floats; the same bytes on both sides).
struct Block {
  explicit Block(size_t bytes) : data(base::aligned_malloc(bytes, 64)), size(bytes) {
    if (data == nullptr) throw std::bad_alloc();
    auto* f = static_cast<float*>(data);
    for (size_t i = 0; i < bytes / sizeof(float); ++i) f[i] = static_cast<float>(i % 7) * 0.25f;
  }
  ~Block() { base::aligned_free(data); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  void* data;
  size_t size;
};

struct TensorSpec {
  std::string name;
  std::vector<int64_t> shape;
  ONNXTensorElementDataType type;
  size_t bytes;
};

// The cores a benchmark run gives each session: the physical core count of
// the system information, as the driver hands it to the workloads. Every
// bare side sets gadget::compute_threads of it as its intra-op thread count,
// as the interpreter does (fewer under taskset or a cgroup quota). The
// system information reads the device database of "tarvo.vlix" beside the
// program.
inline int machine_cores() {
  base::AssetManager::instance().load_archive("tarvo.vlix");
  return tarvo::make_workload_settings(tarvo::BenchmarkSettings(tarvo::Flags())).cores;
}

// The bare loop: one session made straight from the bytes with `threads`
// intra-op threads (what the interpreter sets on the CPU, compute_threads)
// and ONNX Runtime's defaults otherwise, memory made once.
class BareLoop {
 public:
  BareLoop(OrtEnv* env, const std::string& model, const std::vector<TensorSpec>& inputs,
           const std::vector<TensorSpec>& outputs, int threads)
      : ort_(tarvo::onnx_api()), inputs_(inputs), outputs_(outputs) {
    check(ort_->CreateSessionOptions(options_.out()));
    check(ort_->SetIntraOpNumThreads(options_.get(), threads));
    check(ort_->CreateSessionFromArray(env, model.data(), model.size(), options_.get(), session_.out()));
    check(ort_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, memory_.out()));
    for (const TensorSpec& s : inputs_) {
      blocks_.push_back(std::make_unique<Block>(s.bytes));
      input_names_.push_back(s.name.c_str());
    }
    for (const TensorSpec& s : outputs_) {
      blocks_.push_back(std::make_unique<Block>(s.bytes));
      output_names_.push_back(s.name.c_str());
    }
  }

  void run() {
    std::vector<OrtValue*> in(inputs_.size()), out(outputs_.size());
    for (size_t i = 0; i < inputs_.size(); ++i)
      check(ort_->CreateTensorWithDataAsOrtValue(memory_.get(), blocks_[i]->data, inputs_[i].bytes,
                                                 inputs_[i].shape.data(), inputs_[i].shape.size(),
                                                 inputs_[i].type, &in[i]));
    for (size_t i = 0; i < outputs_.size(); ++i)
      check(ort_->CreateTensorWithDataAsOrtValue(memory_.get(), blocks_[inputs_.size() + i]->data,
                                                 outputs_[i].bytes, outputs_[i].shape.data(),
                                                 outputs_[i].shape.size(), outputs_[i].type, &out[i]));
    check(ort_->Run(session_.get(), nullptr, input_names_.data(), in.data(), in.size(), output_names_.data(),
                    out.size(), out.data()));
    for (OrtValue* v : in) ort_->ReleaseValue(v);
    for (OrtValue* v : out) ort_->ReleaseValue(v);
  }

 private:
  const OrtApi* ort_;
  std::vector<TensorSpec> inputs_, outputs_;
  tarvo::OrtSessionOptionsOwner options_;
  tarvo::OrtSessionOwner session_;
  tarvo::OrtMemoryInfoOwner memory_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<const char*> input_names_, output_names_;
};

struct Timings {
  std::vector<double> first, second;
};

// Runs `first` and `second` in turns of blocks, each block `runs` long with
// its first `skipped` runs not counted.
inline Timings interleave(const std::function<void()>& first, const std::function<void()>& second, int blocks,
                          int runs, int skipped) {
  Timings t;
  for (int b = 0; b < blocks; ++b) {
    for (int side = 0; side < 2; ++side) {
      // Alternate which side goes first, so neither always follows the other.
      bool first_turn = (side == 0) == (b % 2 == 0);
      for (int r = 0; r < runs; ++r) {
        double s = seconds_of(first_turn ? first : second);
        if (r >= skipped) (first_turn ? t.first : t.second).push_back(s);
      }
    }
  }
  return t;
}

}  // namespace bench

#endif  // TOOLS_BENCH_ORT_LOOPS_H_
