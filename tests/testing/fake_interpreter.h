// A stand-in for a real inference framework in workload tests.
//
//   auto fake = std::make_unique<test_support::FakeInterpreter>(
//       std::vector{test_support::describe("in", tarvo::kDataTypeFloat32, {1, 2, 2, 3})},
//       std::vector{test_support::describe("out", tarvo::kDataTypeFloat32, {1, 10})});
//   fake->outputs = {{bytes of run 1's output}, {bytes of run 2's output}};
//
// run() keeps a copy of each run's first input and writes the prepared
// bytes of the run into the output buffers (run k takes outputs[k % n],
// output i its element i), so a workload's validation sees known scores.
// fail_at makes that run (counted from 1) fail.

#ifndef TESTING_FAKE_INTERPRETER_H_
#define TESTING_FAKE_INTERPRETER_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/tensor_buffer.h"

namespace test_support {

inline tarvo::TensorDescription describe(const std::string& name, int data_type, std::vector<int> shape) {
  std::vector<int> strides = tarvo::row_major_strides(shape);
  return tarvo::TensorDescription(name, 0, data_type, std::move(shape), std::move(strides));
}

// The bytes of `values` as one tensor's memory.
template <typename T>
std::string tensor_bytes(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

class FakeInterpreter : public tarvo::Interpreter {
 public:
  FakeInterpreter(std::vector<tarvo::TensorDescription> inputs, std::vector<tarvo::TensorDescription> outputs)
      : Interpreter(tarvo::InterpreterOptions()) {
    input_descriptions_ = std::move(inputs);
    output_descriptions_ = std::move(outputs);
  }

  bool initialize() override { return true; }

  bool run(const std::vector<tarvo::TensorBuffer*>& in,
           const std::vector<tarvo::TensorBuffer*>& out) override {
    ++runs;
    if (runs == fail_at) return false;
    if (!in.empty()) {
      seen_inputs.emplace_back(static_cast<const char*>(in[0]->data()), static_cast<size_t>(in[0]->bytes()));
    }
    if (outputs.empty()) return true;
    const std::vector<std::string>& prepared = outputs[static_cast<size_t>(runs - 1) % outputs.size()];
    for (size_t i = 0; i < out.size() && i < prepared.size(); ++i) {
      std::memset(out[i]->data(), 0, static_cast<size_t>(out[i]->bytes()));
      std::memcpy(out[i]->data(), prepared[i].data(),
                  std::min(prepared[i].size(), static_cast<size_t>(out[i]->bytes())));
    }
    return true;
  }

  std::vector<std::vector<std::string>> outputs;  // per run, per output: bytes
  std::vector<std::string> seen_inputs;           // each run's first input
  int runs = 0;
  int fail_at = 0;
};

}  // namespace test_support

#endif  // TESTING_FAKE_INTERPRETER_H_
