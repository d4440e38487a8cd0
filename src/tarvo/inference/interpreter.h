// tarvo::Interpreter: the one interface through which a workload runs a
// model, whatever the inference framework.
//
// Calling order: create_interpreter, initialize once, then one TensorBuffer
// per description (the buffer asks create_abstraction for framework memory),
// then run any number of times, then destruction. run takes one buffer per
// model input and one per model output, in description order, each made from
// its description. An interpreter is used by one thread at a time.
//
// Failures of the framework are exceptions (ONNXException for ONNX Runtime,
// the framework's own for OpenVINO); initialize and run return true whenever
// they return.

#ifndef TARVO_INFERENCE_INTERPRETER_H_
#define TARVO_INFERENCE_INTERPRETER_H_

#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/tensor_buffer.h"

namespace tarvo {

// What an interpreter loads and where it runs it.
struct InterpreterOptions {
  std::string model_asset;  // archive asset of the model; empty when model_path is set
  std::string model_path;   // a model file given by the user; empty otherwise
  int framework = -1;       // FrameworkId: ONNX or OpenVINO
  int backend = -1;         // within the framework (inference_device.h)
  int device = -1;          // within the backend
  int data_type = 1;        // DataType of the workload's precision
  int cores = 1;            // the machine's physical cores: ONNX Runtime's intra-op threads on the
                            // CPU, fewer where the process may use fewer CPUs
};

class Interpreter {
 public:
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  virtual ~Interpreter();

  // Loads the model and fills both description lists.
  virtual bool initialize() = 0;
  // Runs the model once over the buffers' memory; outputs are written in
  // place.
  virtual bool run(const std::vector<TensorBuffer*>& inputs, const std::vector<TensorBuffer*>& outputs) = 0;
  // Memory of the framework's own for a buffer of `description`, owned by
  // the caller; null (the base's answer) lets the buffer allocate its own.
  virtual std::unique_ptr<TensorBuffer::InterpreterAbstraction> create_abstraction(
      const TensorDescription& description);

  // The model's inputs and outputs in the framework's order; empty before
  // initialize.
  const std::vector<TensorDescription>& input_descriptions() const { return input_descriptions_; }
  const std::vector<TensorDescription>& output_descriptions() const { return output_descriptions_; }
  const InterpreterOptions& options() const { return options_; }

 protected:
  explicit Interpreter(const InterpreterOptions& options);

  InterpreterOptions options_;
  std::vector<TensorDescription> input_descriptions_;
  std::vector<TensorDescription> output_descriptions_;
};

// A new, uninitialized interpreter for options.framework: ONNX Runtime for
// kFrameworkONNX, OpenVINO for kFrameworkOpenVINO when this build has it;
// null for any other framework.
// Never throws for a bad id.
std::unique_ptr<Interpreter> create_interpreter(const InterpreterOptions& options);

}  // namespace tarvo

#endif  // TARVO_INFERENCE_INTERPRETER_H_
