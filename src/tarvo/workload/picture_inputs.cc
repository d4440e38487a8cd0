/*
 * Shared steps for picture workloads with one input and one output. one_input_and_output takes the
 * model's descriptions. load_pictures decodes each named picture from the asset cache into its own
 * input tensor after checking that it fills the input shape. tensor_buffers gives each picture its
 * own output buffer. run_each runs the interpreter once per input and output pair, matched by
 * index, as load_pictures builds them.
 */
#include "tarvo/workload/picture_inputs.h"

#include "base/image.h"
#include "base/logging.h"
#include "tarvo/workload/image_to_buffer.h"

namespace tarvo {
namespace {

using base::kImageFormatRGB;

// Row alignment in bytes requested for every picture loaded from the cache.
constexpr int kRowAlignment = 256;

// True when `image` is the one picture of `shape`: [1, rows, columns,
// channels].
bool fills(const base::Image<unsigned char>& image, const std::vector<int>& shape) {
  // A 2x2 RGB picture fits [1, 2, 2, 3] but not [1, 1, 4, 3], which holds the same twelve values
  // in another layout. A batch other than 1 never fits.
  return shape.size() == 4 && shape[0] == 1 && shape[1] == image.height() && shape[2] == image.width() &&
         shape[3] == image.channels();
}

}  // namespace

// Only the first description of each list is taken. An empty list gives false with an ERROR record
// and leaves *input and *output untouched.
bool one_input_and_output(const Interpreter& interpreter, int workload_id, TensorDescription* input,
                          TensorDescription* output) {
  const std::vector<TensorDescription>& input_descriptions = interpreter.input_descriptions();
  const std::vector<TensorDescription>& output_descriptions = interpreter.output_descriptions();
  BASE_ASSERT(input_descriptions.size() == 1);
  BASE_ASSERT(output_descriptions.size() == 1);
  if (input_descriptions.empty() || output_descriptions.empty()) {
    LOG(ERROR) << "workload " << workload_id << ": the model has no input or no output";
    return false;
  }
  *input = input_descriptions[0];
  *output = output_descriptions[0];
  return true;
}

bool load_pictures(base::AssetCache& cache, const std::vector<std::string>& names,
                   const TensorDescription& input, Interpreter* interpreter, float offset, float scale,
                   int workload_id, std::vector<std::shared_ptr<TensorBuffer>>* inputs) {
  // Appends to *inputs rather than replacing it.
  inputs->reserve(inputs->size() + names.size());
  for (const std::string& name : names) {
    const base::Image<unsigned char> image = cache.load_image(name, base::kImageFormatStored, kRowAlignment);
    BASE_ASSERT(image.format() == kImageFormatRGB);
    // The first picture that does not fit stops the load with false; tensors of earlier pictures
    // stay in *inputs.
    if (!fills(image, input.shape())) {
      LOG(ERROR) << "workload " << workload_id << ": picture \"" << name << "\" (" << image.width() << "x"
                 << image.height() << ", " << image.channels() << " channels) does not fit the input "
                 << shape_text(input.shape());
      return false;
    }
    auto tensor = std::make_shared<TensorBuffer>(input, interpreter);
    // offset and scale pass unchanged to image_to_buffer, which writes the tensor in the input's
    // data type.
    if (!image_to_buffer(image, tensor->data(), tensor->bytes(), input.data_type(), offset, scale))
      return false;
    inputs->push_back(std::move(tensor));
  }
  return true;
}

bool load_pictures(base::AssetCache& cache, const std::vector<std::string>& names,
                   const TensorDescription& input, const TensorDescription& output, Interpreter* interpreter,
                   float offset, float scale, int workload_id,
                   std::vector<std::shared_ptr<TensorBuffer>>* inputs,
                   std::vector<std::shared_ptr<TensorBuffer>>* outputs) {
  // Outputs are built only once every picture has loaded. On failure *outputs keeps its old
  // contents; on success it is replaced with one fresh buffer per input.
  if (!load_pictures(cache, names, input, interpreter, offset, scale, workload_id, inputs)) return false;
  *outputs = tensor_buffers(output, interpreter, inputs->size());
  return true;
}

std::vector<std::shared_ptr<TensorBuffer>> tensor_buffers(const TensorDescription& description,
                                                          Interpreter* interpreter, size_t count) {
  std::vector<std::shared_ptr<TensorBuffer>> buffers;
  buffers.reserve(count);
  // Each buffer is a separate allocation of the description, so no two pictures share output
  // memory.
  for (size_t i = 0; i < count; ++i)
    buffers.push_back(std::make_shared<TensorBuffer>(description, interpreter));
  return buffers;
}

bool run_each(Interpreter& interpreter, const std::vector<std::shared_ptr<TensorBuffer>>& inputs,
              const std::vector<std::shared_ptr<TensorBuffer>>& outputs, int64_t& items) {
  // The records read as the workloads' own checks of their interpreter.
  LOG_IF(FATAL, interpreter.input_descriptions().size() != 1)
      << "Assert failed: interpreter_->input_descriptions().size() == 1. ";
  LOG_IF(FATAL, interpreter.output_descriptions().size() != 1)
      << "Assert failed: interpreter_->output_descriptions().size() == 1. ";
  // items is set before any run, so an iteration that fails partway still reports every picture.
  items = static_cast<int64_t>(inputs.size());
  std::vector<TensorBuffer*> input(1);
  std::vector<TensorBuffer*> output(1);
  // Only as many pairs run as the shorter list holds, and the first failing run returns false
  // without running the rest.
  for (size_t i = 0; i < inputs.size() && i < outputs.size(); ++i) {
    input[0] = inputs[i].get();
    output[0] = outputs[i].get();
    if (!interpreter.run(input, output)) return false;
  }
  return true;
}

}  // namespace tarvo
