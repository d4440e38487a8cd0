// FrameworkId: the ids of the inference frameworks.
//
// The numbers are stored in result documents, sent to the backend program on
// its command line, typed by users (--ai-framework 4) and key the model
// tables, so they never change. Fields that hold a framework id stay int32:
// -1 there means the default framework (inference_device.h), and an id from
// outside (a document, a command line) may name no framework at all.

#ifndef TARVO_INFERENCE_FRAMEWORK_ID_H_
#define TARVO_INFERENCE_FRAMEWORK_ID_H_

#include <cstdint>

namespace tarvo {

enum FrameworkId : int32_t {
  kFrameworkTensorFlowLite = 1,
  kFrameworkCoreML = 2,
  kFrameworkONNX = 3,
  kFrameworkOpenVINO = 4,
};

}  // namespace tarvo

#endif  // TARVO_INFERENCE_FRAMEWORK_ID_H_
