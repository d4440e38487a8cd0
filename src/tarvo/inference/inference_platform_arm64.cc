/*
 * Offers ONNX only, adding QNN as ONNX's extra backend whenever the current processor name, read
 * at each call, is a Snapdragon X.
 */
#include "tarvo/inference/device_discovery.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/inference_platform.h"

namespace tarvo {

std::vector<int> platform_frameworks() {
  static const std::vector<int> frameworks = {kFrameworkONNX};
  return frameworks;
}

std::vector<int> platform_onnx_backends() {
  if (!is_snapdragon_x(current_processor_name())) return {};
  return {5};
}

}  // namespace tarvo
