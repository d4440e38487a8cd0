// What the picture workloads share around the interpreter: filling one input
// tensor from a stored picture, and the timed pass that runs the model once
// per prepared input.

#ifndef TARVO_WORKLOAD_PICTURE_INPUTS_H_
#define TARVO_WORKLOAD_PICTURE_INPUTS_H_

#include <memory>
#include <string>
#include <vector>

#include "base/asset_cache.h"
#include "base/image.h"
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

// A picture decoded into a new input tensor.
struct PictureInput {
  std::shared_ptr<TensorBuffer> tensor;  // null when the picture did not fit
  int width = 0;
  int height = 0;
  base::ImageFormat format = base::kImageFormatNone;
};

// Decodes the picture `name` through `cache` in its stored layout (rows
// aligned to 256) and writes it into a new buffer of `input` (memory from
// `interpreter` when it offers any) with image_to_buffer's offset and scale.
// A picture whose pixels do not fill the tensor exactly gives a null tensor
// and an ERROR record naming the workload, the picture and the shapes. The
// asset layer's std::runtime_error passes on for a missing or undecodable
// picture.
PictureInput picture_input(base::AssetCache& cache, const std::string& name, const TensorDescription& input,
                           Interpreter* interpreter, float offset, float scale, int workload_id);

// True when the picture has the rows and columns of `input`, a [1, H, W, C]
// tensor; false, with an ERROR record, otherwise. A picture that fills the
// tensor byte for byte can still be laid out differently (368 x 368 against
// an input of 184 x 736), which picture_input alone does not see.
[[nodiscard]] bool picture_matches_input(const PictureInput& picture, const std::string& name,
                                         const TensorDescription& input, int workload_id);

// One timed pass: runs `interpreter` once per input with the output at the
// same position, in order, and stops at the first run that fails. True when
// every run succeeded.
[[nodiscard]] bool run_each(Interpreter& interpreter,
                            const std::vector<std::shared_ptr<TensorBuffer>>& inputs,
                            const std::vector<std::shared_ptr<TensorBuffer>>& outputs);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_PICTURE_INPUTS_H_
