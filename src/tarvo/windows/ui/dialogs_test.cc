/*
 * Tests three dialog helpers: splitting a filter text into description and pattern pairs, adding a
 * default extension to a chosen save name, and which addresses open_url passes on to the dialogs.
 */
#include "tarvo/windows/ui/dialogs.h"

#include <gtest/gtest.h>

#include "testing/fake_dialogs.h"

namespace ui {
namespace {

// Pairs are separated by '|' and a trailing "||" ends the list. A last pair without the terminator
// still counts, while an empty pattern or a lone text with no '|' gives no filter.
TEST(DialogsTest, ParseFileFilter) {
  EXPECT_EQ(parse_file_filter("Orvalis 1 Files|*.oq1||"),
            (std::vector<FileFilter>{{"Orvalis 1 Files", "*.oq1"}}));
  EXPECT_EQ(parse_file_filter("A|*.a|B|*.b;*.c||"),
            (std::vector<FileFilter>{{"A", "*.a"}, {"B", "*.b;*.c"}}));
  EXPECT_EQ(parse_file_filter("A|*.a"), (std::vector<FileFilter>{{"A", "*.a"}}));
  EXPECT_TRUE(parse_file_filter("").empty());
  EXPECT_TRUE(parse_file_filter("A||").empty());
  EXPECT_TRUE(parse_file_filter("no pattern").empty());
}

// The extension goes only onto a last path component that has no dot after its first character. A
// path ending in '/' or an empty extension leaves the input unchanged, and non-ASCII UTF-8 bytes
// pass through as they are.
TEST(DialogsTest, DefaultExtensionOnlyForANameWithoutOne) {
  const struct {
    const char* path;
    const char* extension;
    const char* result;
  } kCases[] = {
      {"/home/u/result", "oq1", "/home/u/result.oq1"},
      {"/home/u/result.oq1", "oq1", "/home/u/result.oq1"},
      {"/home/u/result.json", "oq1", "/home/u/result.json"},  // a typed extension stays
      {"/home/u.v2/result", "oq1", "/home/u.v2/result.oq1"},  // a dot in a folder does not count
      {"/home/u/.result", "oq1", "/home/u/.result.oq1"},      // nor a leading dot
      {"result", "csv", "result.csv"},
      {"/home/u/", "oq1", "/home/u/"},
      {"/home/u/result", "", "/home/u/result"},
      {"/home/u/r\xc3\xa9sultat", "oq1", "/home/u/r\xc3\xa9sultat.oq1"},
  };
  // The path is streamed with a failure so the failing case can be told apart.
  for (const auto& c : kCases) EXPECT_EQ(with_default_extension(c.path, c.extension), c.result) << c.path;
}

// Only http and https addresses, whatever their letter case, and mailto addresses are expected to
// reach the fake. Other schemes, bare paths, an empty text and a text starting with an option are
// expected to be dropped.
TEST(DialogsTest, OnlyWebAndMailAddressesAreOpened) {
  test_support::FakeDialogs dialogs;
  const char* kOpened[] = {"https://results.orvalis.example/ai/v1/42/claim?key=7", "http://127.0.0.1:8080/x",
                           "HTTPS://EXAMPLE.ORG/", "mailto:feedback@orvalis.example?subject=Hi"};
  const char* kRefused[] = {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",  "",
                            "ftp://x/",           "-e https://x/",       "data:text/html,x"};
  for (const char* url : kOpened) open_url(url);
  for (const char* url : kRefused) open_url(url);
  // The fake records the addresses in call order, so the expected list is exactly kOpened in its
  // given order.
  EXPECT_EQ(dialogs.opened_urls, std::vector<std::string>(std::begin(kOpened), std::end(kOpened)));
}

}  // namespace
}  // namespace ui
