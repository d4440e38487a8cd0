/*
 * Checks that create_interpreter returns null for the framework values -1, 0, 1, 2 and 5.
 */
#include "tarvo/interpreter.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(InterpreterFactoryTest, FrameworksWithoutAnAdapterGiveNoInterpreter) {
  for (int framework : {-1, 0, 1, 2, 5}) {
    InterpreterOptions options;
    options.framework = framework;
    EXPECT_EQ(create_interpreter(options), nullptr) << framework;
  }
}

}  // namespace
}  // namespace tarvo
