/*
 * Splits text into tokens in one pass over its bytes, using end_word to flush the word being
 * built. trimmed_lines splits on line feeds and trims each line.
 */
#include "tarvo/workload/text_tokens.h"

#include <cctype>

#include "base/string_util.h"

namespace tarvo {

std::vector<std::string> split_text_tokens(std::string_view text, Apostrophe apostrophe) {
  std::vector<std::string> tokens;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) tokens.push_back(std::move(word));
    word.clear();
  };
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isspace(byte)) {
      end_word();
    } else if (std::ispunct(byte) && !(c == '\'' && apostrophe == Apostrophe::kInWord)) {
      end_word();
      tokens.emplace_back(1, c);
    } else {
      word.push_back(c);
    }
  }
  // Flushes a word that runs to the end of the text.
  end_word();
  return tokens;
}

std::vector<std::string> trimmed_lines(std::string_view text) {
  std::vector<std::string> lines = base::split(text, '\n');
  for (std::string& line : lines) line = base::trim(line);
  return lines;
}

}  // namespace tarvo
