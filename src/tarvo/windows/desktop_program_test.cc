// The desktop program's executable where no display can be opened. The rest
// of its start-up runs on a screen: desktop_program_gui_test.cc.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/program_run.h"

namespace tarvo {
namespace {

TEST(DesktopProgramTest, WithoutADisplayTheProgramSaysSoAndFails) {
  // The child inherits this environment, with no display of either kind.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  const test_support::ProgramResult result = test_support::ChildProgram("Orvalis AI", {}).wait(60);
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("Orvalis AI needs a graphical display"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tarvo
