/*
 * Checks that exception_text drops the "path:line " prefix from a failed check's text and returns
 * every near miss unchanged.
 */
#include "tarvo/console/console.h"

#include <string>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ConsoleTest, ExceptionTextLeavesTheSourceLocationToTheLogRecord) {
  struct {
    std::string what;
    std::string text;
  } cases[] = {
      {"src/tarvo/inference/inference_device.cc:134 !devices.empty() && \"No available inference devices\" "
       "check failed",
       "!devices.empty() && \"No available inference devices\" check failed"},
      {"src/tarvo/inference/onnx_interpreter.cc:101 ort_->CreateSession(env_, path, options, &session_) "
       "check "
       "failed",
       "ort_->CreateSession(env_, path, options, &session_) check failed"},
      // Anything else stays as it is.
      {"Unable to find asset \"workload/x.onnx\"", "Unable to find asset \"workload/x.onnx\""},
      {"unknown section id 5", "unknown section id 5"},
      {"a.cc:12x y check failed", "a.cc:12x y check failed"},
      {"a.cc: y check failed", "a.cc: y check failed"},
      {":12 y check failed", ":12 y check failed"},
      {"src/a.cc:12 something else", "src/a.cc:12 something else"},
      {"", ""},
  };
  // Each near miss breaks one condition: a line number with a non-digit, an empty line number, an
  // empty path, an ending other than " check failed", or empty text.
  for (const auto& c : cases) EXPECT_EQ(exception_text(c.what), c.text) << c.what;
}

}  // namespace
}  // namespace tarvo
