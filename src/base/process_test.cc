/*
 * Checks that Process keeps arguments in the order added, stores an option and its value as two
 * entries, keeps shell characters inside one unchanged entry, and puts the program first in the
 * argument vector.
 */
#include "base/process.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(ProcessTest, ArgumentsKeepTheirOrderAndStayWhole) {
  Process process("/opt/app/tarvo_x86_64");
  EXPECT_TRUE(process.arguments.empty());
  process.add_argument("--backend");
  process.add_argument("--ai-device", "0");
  process.add_argument("two words; $(not a command)");
  EXPECT_EQ(process.arguments,
            (std::vector<std::string>{"--backend", "--ai-device", "0", "two words; $(not a command)"}));
  EXPECT_EQ(process.argument_vector(),
            (std::vector<std::string>{"/opt/app/tarvo_x86_64", "--backend", "--ai-device", "0",
                                      "two words; $(not a command)"}));
}

}  // namespace
}  // namespace base
