/*
 * Offers ONNX and OpenVINO, adding DirectML as ONNX's extra backend only while discovery lists a
 * DirectML device.
 */
#include "tarvo/inference/device_discovery.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/inference_platform.h"

namespace tarvo {

std::vector<int> platform_frameworks() { return {kFrameworkONNX, kFrameworkOpenVINO}; }

std::vector<int> platform_onnx_backends() {
  if (directml_devices().empty()) return {};
  return {2};
}

}  // namespace tarvo
