// Every localized-text key that the code base uses must be in the
// "l10n/en.json" of the packed archive "tarvo.vlix"; this test collects the
// keys from the sources, so a key the file lacks fails the build's tests
// instead of showing an empty text to a user.
//
// How keys are found (follow these patterns when you add a key):
//   - C++ sources under src/ (tests and benchmarks excluded), comments
//     skipped: the string literal that is the first argument of a call of
//     format( or format_wide( (the StringTable lookups; fmt::format and
//     std::format are not lookups, and a literal that does not look like a
//     key, such as "{}", is passed over), and the string literal inside
//     text_key( ... ) anywhere. Write a key in full as one literal. Where a
//     key is not passed straight to format(), as in a table of display keys
//     or a list of column headings, wrap each literal in base::text_key().
//     A key assembled at run time (a prefix plus a word) cannot be found:
//     spell every such key out in a table instead.
//   - Templates under data/ (*.mustache): the key of each {{$key}} tag.
// A key is lower-case words of a-z, 0-9 and '_', possibly joined by dots
// ("document.header.section").
//
// The test also holds en.json to its own rules: members sorted by key, every
// text a string, and no '$' other than "$1".."$4" and "$$".

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/json_value.h"
#include "base/string_util.h"

namespace base {
namespace {

namespace fs = std::filesystem;

struct KeyUse {
  std::string key;
  std::string where;  // file:line
};

bool looks_like_key(const std::string& text) {
  static const std::regex pattern("[a-z][a-z0-9_]*(\\.[a-z0-9_]+)*");
  return std::regex_match(text, pattern);
}

// One token of C++ source: an identifier, a string literal (its value, escapes
// kept as written) or any other single character.
struct Token {
  enum Kind { kIdentifier, kString, kOther } kind;
  std::string text;
  int line;
};

// Splits C++ source into tokens, dropping comments, blanks, character
// literals and numbers.
std::vector<Token> tokenize(const std::string& source) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  const size_t n = source.size();
  auto advance_to = [&](size_t end) {
    line += static_cast<int>(std::count(source.begin() + i, source.begin() + std::min(end, n), '\n'));
    i = std::min(end, n);
  };
  while (i < n) {
    const char c = source[i];
    if (source.compare(i, 2, "//") == 0) {
      advance_to(source.find('\n', i));
    } else if (source.compare(i, 2, "/*") == 0) {
      const size_t end = source.find("*/", i + 2);
      advance_to(end == std::string::npos ? n : end + 2);
    } else if (c == 'R' && i + 1 < n && source[i + 1] == '"') {  // raw string R"delim(...)delim"
      const size_t open = source.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string closer = ")" + source.substr(i + 2, open - i - 2) + "\"";
      const size_t close = source.find(closer, open + 1);
      const size_t end = close == std::string::npos ? n : close;
      tokens.push_back({Token::kString, source.substr(open + 1, end - open - 1), line});
      advance_to(close == std::string::npos ? n : close + closer.size());
    } else if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < n && source[j] != c && source[j] != '\n') j += source[j] == '\\' ? 2 : 1;
      if (c == '"') tokens.push_back({Token::kString, source.substr(i + 1, j - i - 1), line});
      advance_to(j + 1);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_')) ++j;
      tokens.push_back({Token::kIdentifier, source.substr(i, j - i), line});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < n && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '.')) ++i;
    } else {
      if (c == '\n') ++line;
      if (!std::isspace(static_cast<unsigned char>(c)))
        tokens.push_back({Token::kOther, std::string(1, c), line});
      ++i;
    }
  }
  return tokens;
}

// The keys that one C++ source uses, by the patterns above. A text_key()
// literal that is not a key is reported as an error.
void collect_source_keys(const std::string& source, const std::string& file, std::vector<KeyUse>& keys,
                         std::vector<std::string>& errors) {
  const std::vector<Token> tokens = tokenize(source);
  auto is = [&](size_t k, Token::Kind kind, const char* text) {
    return k < tokens.size() && tokens[k].kind == kind && tokens[k].text == text;
  };
  for (size_t k = 0; k + 2 < tokens.size(); ++k) {
    const Token& name = tokens[k];
    if (name.kind != Token::kIdentifier || !is(k + 1, Token::kOther, "(") ||
        tokens[k + 2].kind != Token::kString)
      continue;
    const std::string& literal = tokens[k + 2].text;
    const std::string where = file + ":" + std::to_string(tokens[k + 2].line);
    if (name.text == "text_key") {
      if (looks_like_key(literal))
        keys.push_back({literal, where});
      else
        errors.push_back(where + ": text_key(\"" + literal + "\") does not hold a key");
    } else if (name.text == "format" || name.text == "format_wide") {
      const bool qualified = k >= 3 && is(k - 1, Token::kOther, ":") && is(k - 2, Token::kOther, ":") &&
                             (is(k - 3, Token::kIdentifier, "fmt") || is(k - 3, Token::kIdentifier, "std"));
      if (!qualified && looks_like_key(literal)) keys.push_back({literal, where});
    }
  }
}

// The keys of the {{$key}} tags of one template.
void collect_template_keys(const std::string& text, const std::string& file, std::vector<KeyUse>& keys) {
  size_t pos = 0;
  while ((pos = text.find("{{$", pos)) != std::string::npos) {
    const size_t end = text.find("}}", pos);
    if (end == std::string::npos) break;
    const std::string key = trim(std::string_view(text).substr(pos + 3, end - pos - 3));
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
    keys.push_back({key, file + ":" + std::to_string(line)});
    pos = end + 2;
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every key of the code base, from the sources and templates of the tree.
std::vector<KeyUse> collect_tree_keys(std::vector<std::string>& errors) {
  const fs::path root = ORVALIS_SOURCE_DIR;
  std::vector<KeyUse> keys;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || ends_with(name, "_test.cc") || ends_with(name, "_bench.cc")) continue;
    if (ends_with(name, ".cc") || ends_with(name, ".h") || ends_with(name, ".cpp")) {
      collect_source_keys(read_file(entry.path()), fs::relative(entry.path(), root).string(), keys, errors);
    }
  }
  if (fs::exists(root / "data")) {
    for (const auto& entry : fs::recursive_directory_iterator(root / "data")) {
      if (entry.is_regular_file() && ends_with(entry.path().filename().string(), ".mustache"))
        collect_template_keys(read_file(entry.path()), fs::relative(entry.path(), root).string(), keys);
    }
  }
  return keys;
}

std::vector<std::string> keys_of(const std::string& source) {
  std::vector<KeyUse> uses;
  std::vector<std::string> errors;
  collect_source_keys(source, "x.cc", uses, errors);
  std::vector<std::string> keys;
  for (const KeyUse& use : uses) keys.push_back(use.key);
  for (const std::string& error : errors) keys.push_back("error " + error);
  return keys;
}

using Keys = std::vector<std::string>;

TEST(TextKeysTest, CollectorFindsTheLookupPatterns) {
  struct Case {
    std::string source;
    Keys keys;
  } cases[] = {
      {R"src(t.format("console_error_write", path, "", "", "");)src", {"console_error_write"}},
      {R"src(StringTable::instance().format_wide(
             "windows_load_invalid", to_wide(path));)src",
       {"windows_load_invalid"}},
      {R"src(format("document.header.section"))src", {"document.header.section"}},
      {R"src(const char* kHeaders[] = {text_key("csv_header_a"), text_key( "csv_header_b" )};)src",
       {"csv_header_a", "csv_header_b"}},
      {R"src(fmt::format("done"); std::format("x"); format("{} files", n); format(key);)src", {}},
      {R"src(// format("in_a_comment")
          /* text_key("in_a_block")
             format("still_comment") */ x = "format(\"in_a_string\")";)src",
       {}},
      {R"src(c = '"'; format("after_char_literal");)src", {"after_char_literal"}},
      {"s = R\"(format(\"in_raw\"))\"; format(\"after_raw\");", {"after_raw"}},
      {R"src(text_key("Not A Key"))src", {"error x.cc:1: text_key(\"Not A Key\") does not hold a key"}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.source), c.keys) << c.source;

  std::vector<KeyUse> uses;
  collect_template_keys("<h1>{{$document_title_summary}}</h1>\n{{ $not_a_text }}{{$ spaced }}", "t.mustache",
                        uses);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0].key, "document_title_summary");
  EXPECT_EQ(uses[1].key, "spaced");
  EXPECT_EQ(uses[1].where, "t.mustache:2");
}

TEST(TextKeysTest, EveryKeyInUseIsInThePackedTexts) {
  AssetManager::instance().load_archive("tarvo.vlix");
  const JSONValue texts = JSONValue::parse_asset(AssetManager::instance().get("l10n/en.json"));
  const std::vector<std::string> names = texts.keys();
  const std::set<std::string> known(names.begin(), names.end());

  std::vector<std::string> errors;
  const std::vector<KeyUse> uses = collect_tree_keys(errors);
  for (const std::string& error : errors) ADD_FAILURE() << error;
  for (const KeyUse& use : uses) {
    EXPECT_TRUE(known.count(use.key))
        << use.where << ": the key \"" << use.key << "\" is not in data/tarvo/l10n/en.json";
  }
}

TEST(TextKeysTest, PackedTextsKeepTheirRules) {
  AssetManager::instance().load_archive("tarvo.vlix");
  const JSONValue texts = JSONValue::parse_asset(AssetManager::instance().get("l10n/en.json"));
  const std::vector<std::string> names = texts.keys();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "keep the keys of en.json sorted";
  for (const std::string& key : names) {
    EXPECT_TRUE(looks_like_key(key)) << key;
    const JSONValue text = texts.object_get(key);
    ASSERT_EQ(text.type(), JSONValue::kString) << key;
    const std::string rest = std::regex_replace(text.get_string(), std::regex("\\$[1-4$]"), "");
    EXPECT_EQ(rest.find('$'), std::string::npos) << key << ": a '$' that is no placeholder";
  }
}

}  // namespace
}  // namespace base
