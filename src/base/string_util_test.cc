/*
 * Table-driven gtest cases fix the behavior of the base string helpers: trimming, splitting,
 * replacing, predicates, UTF-8 checks and repair, escaping for markup and for terminals, case
 * mapping, padding, hex and word wrapping. Each row pairs an input with its expected output, and a
 * failure streams the input, or its to_hex form for the byte-level cases, so the failing row can
 * be found. The rows act as the specification, so a change to a helper's edge cases must change
 * the matching row.
 */
#include "base/string_util.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

using Pieces = std::vector<std::string>;

// trim strips space, tab, CR and LF from both ends but leaves vertical tab, form feed and the 0xA0
// byte where they are; a blank or empty input gives "".
TEST(StringUtilTest, Trim) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {" \t\r\nx y\n", "x y"},    {"\vx", "\vx"}, {"x\f", "x\f"}, {"   ", ""}, {"", ""},
      {"\xA0x\xA0", "\xA0x\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
  // trim_nul drops NUL bytes only at the ends. Interior NULs survive, so the expected value is
  // built with an explicit length of 3, because a literal would stop at its first NUL.
  EXPECT_EQ(trim_nul(std::string(3, '\0')), "");
  EXPECT_EQ(trim_nul(std::string("\0a\0b\0", 5)), std::string("a\0b", 3));
}

// An empty input gives no pieces, and a trailing separator adds no empty piece ("1,2," gives two
// pieces). Leading and doubled separators do yield empty pieces, and "," alone yields one.
TEST(StringUtilTest, Split) {
  struct Case {
    std::string in;
    Pieces out;
  } cases[] = {
      {"", {}}, {",", {""}}, {"1,2,", {"1", "2"}}, {"a,,b", {"a", "", "b"}}, {",a", {"", "a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.in, ','), c.out) << c.in;
}

TEST(StringUtilTest, SplitAny) {
  // The third argument decides empty pieces: false drops every one, true keeps them all, including
  // the trailing one and the single empty piece of an empty input, unlike split.
  EXPECT_EQ(split_any("", ",;", false), Pieces{});
  EXPECT_EQ(split_any(",a;;b,", ",;", false), (Pieces{"a", "b"}));
  EXPECT_EQ(split_any("", ",", true), Pieces{""});
  EXPECT_EQ(split_any("a,,b", ",", true), (Pieces{"a", "", "b"}));
  EXPECT_EQ(split_any("a,", ",", true), (Pieces{"a", ""}));
}

TEST(StringUtilTest, ReplaceAll) {
  EXPECT_EQ(replace_all("&&", "&", "&amp;"), "&amp;&amp;");
  EXPECT_EQ(replace_all("a&b&", "&", "&amp;"), "a&amp;b&amp;");
  EXPECT_EQ(replace_all("abc", "x", "y"), "abc");
  // An empty search text leaves the input as it is instead of matching at every position.
  EXPECT_EQ(replace_all("abc", "", "y"), "abc");
  EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");  // inserted text is not searched again
}

// The empty string is a prefix and a substring of every string. is_printable accepts space through
// tilde and rejects DEL and tab. find_all returns zero-based positions, here 1 and 4.
TEST(StringUtilTest, Predicates) {
  EXPECT_TRUE(starts_with("GPU.1", "GPU"));
  EXPECT_TRUE(starts_with("NPU", ""));
  EXPECT_FALSE(starts_with("GP", "GPU"));
  EXPECT_TRUE(contains("abc", ""));
  EXPECT_FALSE(contains("ab", "abc"));
  EXPECT_TRUE(contains("abc", 'b'));
  EXPECT_FALSE(contains("", 'a'));
  EXPECT_TRUE(is_ascii(""));
  EXPECT_FALSE(is_ascii("a\x80"));
  EXPECT_TRUE(is_printable(" ~"));
  EXPECT_FALSE(is_printable("a\x7F"));
  EXPECT_FALSE(is_printable("\t"));
  EXPECT_EQ(find_all("abcabc", 'b'), (std::vector<int>{1, 4}));
}

TEST(StringUtilTest, IsUtf8) {
  struct Case {
    std::string bytes;
    bool ok;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong three-byte form
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // cut short
      {"\x80", false},              // lone continuation byte
      {"\xF5\x80\x80\x80", false},
      {"\xC3\x28", false},
  };
  // The raw bytes are not readable text, so the failure message shows them through to_hex.
  for (const Case& c : cases) EXPECT_EQ(is_utf8(c.bytes), c.ok) << to_hex(c.bytes);
}

// Each byte that cannot start or continue a valid sequence becomes one kFffd: the two-byte
// overlong form gives two, and a bad lead byte does not swallow the ASCII character after it. NUL
// is kept, and every output is checked again with is_utf8.
TEST(StringUtilTest, ToValidUtf8ReplacesOnlyBadBytes) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain \xC3\xA9\xF0\x9F\x98\x80", "plain \xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"\xC0\xAF", kFffd + kFffd},  // overlong: both bytes bad
      {"\xE2\x82", kFffd + kFffd},  // cut short at the end
      {"\xC3\x28", kFffd + "("},    // the next character survives
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    std::string out = to_valid_utf8(c.in);
    EXPECT_EQ(out, c.out) << to_hex(c.in);
    EXPECT_TRUE(is_utf8(out));
  }
}

// Literals are split right after a hex escape because a following hex digit would otherwise extend
// that escape. The rows show that &, <, >, " and ' become entities, that existing entities are
// escaped again, that tab, LF and CR stay, that NUL and ESC become kFffd while DEL stays, and that
// bad bytes are replaced as to_valid_utf8 replaces them.
TEST(StringUtilTest, MarkupTextIsInertInElementsAndQuotedAttributes) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"R&D <b>\"x\" 'y'</b>", "R&amp;D &lt;b&gt;&quot;x&quot; &apos;y&apos;&lt;/b&gt;"},
      {"&amp;", "&amp;amp;"},  // escaped again, never taken as markup
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {std::string("nul\0esc\x1b"
                   "del\x7f",
                   12),
       "nul" + kFffd + "esc" + kFffd + "del\x7f"},
      {"bad\xFF\xC3\xA9", "bad" + kFffd + "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(markup_text(c.in), c.out) << c.in;
}

// Unlike markup_text, terminal_text also replaces tab, LF, CR and DEL. The printable characters of
// an escape sequence stay, so only the control byte that starts it is neutralized.
TEST(StringUtilTest, TerminalTextReplacesEveryControlCharacter) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Intel(R) Core\xE2\x84\xA2 i7 \xC3\xA9", "Intel(R) Core\xE2\x84\xA2 i7 \xC3\xA9"},
      // An escape sequence that would clear the screen, and one that would
      // set the window title.
      {"\x1B[2J\x1B]0;owned\x07", kFffd + "[2J" + kFffd + "]0;owned" + kFffd},
      {"a\tb\nc\rd", "a" + kFffd + "b" + kFffd + "c" + kFffd + "d"},
      {std::string("n\0l", 3), "n" + kFffd + "l"},
      {"del\x7F", "del" + kFffd},
      // C1 controls as UTF-8 (U+009B is CSI), and as a lone byte; U+00A0 stays.
      {"\xC2\x9B"
       "31m \xC2\x85 \xC2\xA0",
       kFffd + "31m " + kFffd + " \xC2\xA0"},
      {"\x9B"
       "31m",
       kFffd + "31m"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_text(c.in), c.out) << c.in;
}

// Case mapping touches only ASCII letters, and bytes above 0x7F pass through unchanged. pad with
// true fills on the right and with false on the left. It never truncates, and a negative width
// returns the input.
TEST(StringUtilTest, CaseAndPad) {
  EXPECT_EQ(to_lower("AbC\xC4Z"), "abc\xC4z");
  EXPECT_EQ(to_upper("aBc\xE4z"), "ABC\xE4Z");
  EXPECT_EQ(pad("ab", 4, true), "ab  ");
  EXPECT_EQ(pad("ab", 4, false), "  ab");
  EXPECT_EQ(pad("abcd", 2, true), "abcd");
  EXPECT_EQ(pad("ab", -1, true), "ab");
}

// Output is lowercase with two digits per byte; a length of 0 or -1 gives "".
TEST(StringUtilTest, Hex) {
  const unsigned char bytes[] = {0x00, 0x0F, 0xAB};
  EXPECT_EQ(to_hex(bytes, 3), "000fab");
  EXPECT_EQ(to_hex(bytes, 0), "");
  EXPECT_EQ(to_hex(bytes, -1), "");
  EXPECT_EQ(to_hex(std::string("\xff\x10", 2)), "ff10");
  EXPECT_EQ(byte_to_hex(0x7), "07");
}

// A word longer than the width is never split, text exactly as long as the width is left alone,
// existing newlines are kept, and leading spaces count toward the first line.
TEST(StringUtilTest, WordWrap) {
  struct Case {
    std::string in;
    size_t width;
    std::string out;
  } cases[] = {
      {"aaa bbb ccc", 7, "aaa bbb\nccc"}, {"aaa bbbb", 7, "aaa \nbbbb"}, {"aaaaaa bbb", 5, "\naaaaaa\nbbb"},
      {"x\n\ny\n", 7, "x\n\ny\n"},        {"1234567", 7, "1234567"},     {"", 7, ""},
      {"  ab cd", 4, "  ab\ncd"},
  };
  for (const Case& c : cases) EXPECT_EQ(word_wrap(c.in, c.width), c.out) << c.in;
}

// to_narrow drops each character outside ASCII and drops NUL, while to_wide keeps NUL and maps
// every byte to a wide character of the same value.
TEST(StringUtilTest, NarrowAndWide) {
  EXPECT_EQ(to_narrow(L"A\u00E9\u4E2D"), "A");
  EXPECT_EQ(to_narrow(std::wstring(L"a\0b", 3)), "ab");
  std::wstring wide = to_wide(std::string("a\0b", 3));
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[1], L'\0');
  EXPECT_EQ(to_wide("\xE9")[0], static_cast<wchar_t>(0xE9));
}

}  // namespace
}  // namespace base
