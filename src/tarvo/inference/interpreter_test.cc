#include "tarvo/inference/interpreter.h"

#include <gtest/gtest.h>

#include "tarvo/inference/openvino_runtime.h"

namespace tarvo {
namespace {

TEST(InterpreterFactoryTest, FrameworksWithoutAnAdapterGiveNoInterpreter) {
  for (int framework : {-1, 0, 1, 2, 5}) {
    InterpreterOptions options;
    options.framework = framework;
    EXPECT_EQ(create_interpreter(options), nullptr) << framework;
  }
  // OpenVINO's interpreter exists exactly in builds that have OpenVINO.
  InterpreterOptions openvino;
  openvino.framework = 4;
  EXPECT_EQ(create_interpreter(openvino) == nullptr, make_openvino_probe() == nullptr);
}

}  // namespace
}  // namespace tarvo
