#include "tarvo/workload/picture_inputs.h"

#include "base/logging.h"
#include "tarvo/workload/image_to_buffer.h"

namespace tarvo {
namespace {

constexpr int kRowAlignment = 256;

}  // namespace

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

PictureInput picture_input(base::AssetCache& cache, const std::string& name, const TensorDescription& input,
                           Interpreter* interpreter, float offset, float scale, int workload_id) {
  PictureInput result;
  result.tensor = std::make_shared<TensorBuffer>(input, interpreter);
  base::Image<unsigned char> image = cache.load_image(name, base::kImageFormatStored, kRowAlignment);
  result.width = image.width();
  result.height = image.height();
  result.format = image.format();
  if (!image_to_buffer(image, result.tensor->data(), result.tensor->bytes(), input.data_type(), offset,
                       scale)) {
    LOG(ERROR) << "workload " << workload_id << ": picture \"" << name << "\" (" << image.width() << "x"
               << image.height() << ", " << image.channels() << " channels) does not fit the input "
               << shape_text(input.shape());
    result.tensor.reset();
  }
  return result;
}

bool picture_matches_input(const PictureInput& picture, const std::string& name,
                           const TensorDescription& input, int workload_id) {
  const std::vector<int>& shape = input.shape();
  if (shape.size() == 4 && shape[1] == picture.height && shape[2] == picture.width) return true;
  LOG(ERROR) << "workload " << workload_id << ": picture \"" << name << "\" is " << picture.width << "x"
             << picture.height << ", the input " << shape_text(shape);
  return false;
}

bool run_each(Interpreter& interpreter, const std::vector<std::shared_ptr<TensorBuffer>>& inputs,
              const std::vector<std::shared_ptr<TensorBuffer>>& outputs) {
  std::vector<TensorBuffer*> input(1);
  std::vector<TensorBuffer*> output(1);
  for (size_t i = 0; i < inputs.size() && i < outputs.size(); ++i) {
    input[0] = inputs[i].get();
    output[0] = outputs[i].get();
    if (!interpreter.run(input, output)) return false;
  }
  return true;
}

}  // namespace tarvo
