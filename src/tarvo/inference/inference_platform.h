// What the inference catalogue (inference_device.h) offers that depends on
// the processor the program is built for.
//
//   build    frameworks   ONNX backends after CPU
//   x86-64   3, 4         2 DirectML, when it has adapters
//   ARM64    3            5 QNN, when the processor's name (metric 9, read at
//                         every call) is a Snapdragon X: is_snapdragon_x
//
// The ARM64 build has no OpenVINO: framework 4 has no backends and no
// devices there, and its device names throw like any framework outside the
// build.

#ifndef TARVO_INFERENCE_INFERENCE_PLATFORM_H_
#define TARVO_INFERENCE_INFERENCE_PLATFORM_H_

#include <string>
#include <vector>

namespace tarvo {

// The framework ids of the build, in display order.
std::vector<int> platform_frameworks();

// The ONNX backends offered besides CPU, in display order.
std::vector<int> platform_onnx_backends();

// True when the name holds "Snapdragon", optional blanks, a parenthesised
// mark without blanks, optional blanks and "X", anywhere and in any letter
// case ("Snapdragon(R) X Elite"); the regular expression
// Snapdragon\s*\(\S*\)\s*X searched in ECMAScript syntax, ignoring case.
bool is_snapdragon_x(const std::string& processor_name);

}  // namespace tarvo

#endif  // TARVO_INFERENCE_INFERENCE_PLATFORM_H_
