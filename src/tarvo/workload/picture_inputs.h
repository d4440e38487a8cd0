// What the picture workloads share around the interpreter: the one loader
// of their stored pictures into input tensors, the output buffers beside
// them, and the timed pass that runs the model once per prepared input.
//
//   TensorDescription input, output;
//   if (!one_input_and_output(*interpreter_, workload_id_, &input, &output)) return false;
//   return load_pictures(assets_, images(), input, output, interpreter_.get(), offset, scale,
//                        workload_id_, &inputs_, &outputs_);

#ifndef TARVO_WORKLOAD_PICTURE_INPUTS_H_
#define TARVO_WORKLOAD_PICTURE_INPUTS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/asset_cache.h"
#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/tensor_buffer.h"

namespace tarvo {

// Copies the first input and output descriptions of a model that is to
// have one of each. Another number writes the FATAL records "Assert failed:
// input_descriptions.size() == 1. " or "... output_descriptions.size() == 1.
// " and work goes on with the first; false, with an ERROR record, when
// either list is empty.
[[nodiscard]] bool one_input_and_output(const Interpreter& interpreter, int workload_id,
                                        TensorDescription* input, TensorDescription* output);

// Decodes each picture of `names` through `cache` in its stored layout
// (rows aligned to 256) and writes it into a new buffer of `input` (memory
// from `interpreter` when it offers any) with image_to_buffer's `offset` and
// `scale`, appending the buffers to `inputs` in the order of `names`.
//
// `input` is one picture, [1, rows, columns, channels], and every picture
// must have exactly these: one of another shape (a 112 x 448 picture for a
// 224 x 224 input, though its bytes would fill it) is refused. False, with
// an ERROR record naming the workload, the picture and both shapes, at the
// first picture refused; the buffers of the pictures before it stay in
// `inputs`. A picture that is not RGB writes the FATAL record "Assert
// failed: image.format() == kImageFormatRGB. " before it is judged. The
// asset layer's std::runtime_error passes on for a missing or undecodable
// picture, image_to_buffer's std::invalid_argument for an input type that
// pixels do not convert to.
[[nodiscard]] bool load_pictures(base::AssetCache& cache, const std::vector<std::string>& names,
                                 const TensorDescription& input, Interpreter* interpreter, float offset,
                                 float scale, int workload_id,
                                 std::vector<std::shared_ptr<TensorBuffer>>* inputs);

// load_pictures, then one new buffer of `output` per input into `outputs`:
// the tensors of a model that maps each picture to one output. False as
// load_pictures is, with no output buffers made.
[[nodiscard]] bool load_pictures(base::AssetCache& cache, const std::vector<std::string>& names,
                                 const TensorDescription& input, const TensorDescription& output,
                                 Interpreter* interpreter, float offset, float scale, int workload_id,
                                 std::vector<std::shared_ptr<TensorBuffer>>* inputs,
                                 std::vector<std::shared_ptr<TensorBuffer>>* outputs);

// `count` new buffers of `description` (memory from `interpreter` when it
// offers any): the outputs of as many inputs.
std::vector<std::shared_ptr<TensorBuffer>> tensor_buffers(const TensorDescription& description,
                                                          Interpreter* interpreter, size_t count);

// One timed pass of a model with one input and one output: runs
// `interpreter` once per input with the output at the same position, in
// order, and stops at the first run that fails. A model with another number
// of inputs or outputs writes the FATAL records "Assert failed:
// interpreter_->input_descriptions().size() == 1. " or "...
// interpreter_->output_descriptions().size() == 1. " first, and the pass
// goes on. `items` is the number of inputs, also after a failed run. True
// when every run succeeded.
[[nodiscard]] bool run_each(Interpreter& interpreter,
                            const std::vector<std::shared_ptr<TensorBuffer>>& inputs,
                            const std::vector<std::shared_ptr<TensorBuffer>>& outputs, int64_t& items);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_PICTURE_INPUTS_H_
