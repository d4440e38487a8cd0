#include "tarvo/console/console_writer.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ConsoleWriterTest, WritesTheWrappedBlockWhenDestroyed) {
  const std::string words =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
  const std::string long_word(90, 'w');
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      // A prompt without a line break leaves the cursor on its line.
      {"Upload this result? [y/n] ", "Upload this result? [y/n] "},
      {"one\n\ntwo\n", "one\n\ntwo\n"},
      // Broken before the word that passes column 78; the run of blanks
      // stays with the first line.
      {words + "\n",
       "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi \nomicron pi\n"},
      {"\t" + words,
       "\talpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi \nomicron pi"},
      // A word longer than a line stays whole on a line of its own.
      {"short " + long_word + " end\n", "short \n" + long_word + "\nend\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream target;
    {
      ConsoleWriter writer(target);
      writer << c.text;
      EXPECT_EQ(target.str(), "") << "nothing before the writer goes";
    }
    EXPECT_EQ(target.str(), c.written) << c.text;
  }
}

TEST(ConsoleWriterTest, InsertsWithTheStreamsDefaultsAndKeepsBlocksInDestructionOrder) {
  std::ostringstream target;
  {
    ConsoleWriter outer(target);
    outer << "Section " << 1 << ": " << 0.5 << std::endl;
    {
      ConsoleWriter inner(target);
      inner << '\t' << 1111u << ": " << -2LL << "\n";
    }
  }
  EXPECT_EQ(target.str(), "\t1111: -2\nSection 1: 0.5\n");
}

}  // namespace
}  // namespace tarvo
