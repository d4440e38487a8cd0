// Splitting text into word tokens for the text workloads.
//
// White space (isspace in the classic locale) ends a word; a punctuation
// byte (ispunct in the classic locale) ends a word and is a token of its
// own; every other byte, including each byte of 0x80 and above, belongs to
// the current word. Bytes are classified as unsigned char, so text in any
// encoding is safe to split. Letter case is kept.

#ifndef TARVO_WORKLOAD_TEXT_TOKENS_H_
#define TARVO_WORKLOAD_TEXT_TOKENS_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

enum class Apostrophe {
  kToken,   // "don't" gives don, ', t
  kInWord,  // "don't" gives don't
};

std::vector<std::string> split_text_tokens(std::string_view text, Apostrophe apostrophe);

// The lines of a text file, each trimmed (space, tab, line feed and carriage
// return at both ends). A line ends at a line feed; a last line without one
// still counts; a final line feed adds no empty line.
std::vector<std::string> trimmed_lines(std::string_view text);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_TEXT_TOKENS_H_
