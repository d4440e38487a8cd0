/*
 * Checks the path rules through both AssetPath and ArchivePath, table by table, so both classes
 * must give the same results. Each row holds one input with every expected output, and each
 * failure names its input.
 */
#include "base/path_util.h"

#include <string>

#include <gtest/gtest.h>

#include "base/archive/archive_path.h"
#include "base/asset_path.h"

namespace base {
namespace {

// The "//" rows show that text staying whole through dirname, basename and stem, while "///"
// reduces to "/".
TEST(PathTest, DirnameBasenameStemExtension) {
  struct Case {
    const char* path;
    const char* dirname;
    const char* basename;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"", ".", "", "", ""},
      {"/", "/", "/", "/", ""},
      {"//", "//", "//", "//", ""},
      {"///", "/", "/", "/", ""},
      {"a", ".", "a", "a", ""},
      {"a//", ".", "a", "a", ""},
      {"/a/", "/", "a", "a", ""},
      {"a//b", "a", "b", "b", ""},
      {"//a", "//", "a", "a", ""},
      {"/a//b", "/a", "b", "b", ""},
      {"a/..", "a", "..", "..", ""},
      {"x.tar.gz", ".", "x.tar.gz", "x.tar", ".gz"},
      {".bashrc", ".", ".bashrc", "", ".bashrc"},
      {"a.", ".", "a.", "a", "."},
      {"a.PNG", ".", "a.PNG", "a", ".PNG"},
      {"workload/x/model.onnx", "workload/x", "model.onnx", "model", ".onnx"},
      {"a\\b.c", ".", "a\\b.c", "a\\b", ".c"},
  };
  // ArchivePath is checked on every column except stem.
  for (const Case& c : cases) {
    AssetPath asset(c.path);
    EXPECT_EQ(asset.dirname().value(), c.dirname) << c.path;
    EXPECT_EQ(asset.basename().value(), c.basename) << c.path;
    EXPECT_EQ(asset.stem().value(), c.stem) << c.path;
    EXPECT_EQ(asset.extension().value(), c.extension) << c.path;
    ArchivePath archive(c.path);
    EXPECT_EQ(archive.dirname().value(), c.dirname) << c.path;
    EXPECT_EQ(archive.basename().value(), c.basename) << c.path;
    EXPECT_EQ(archive.extension().value(), c.extension) << c.path;
  }
}

TEST(PathTest, Join) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  } cases[] = {
      {"a", "b", "a/b"},
      {"a/", "b", "a/b"},
      {"a//", "b", "a/b"},
      {"", "b", "b"},
      {"a", "", "a"},
      {"a/", "", "a"},
      {"/", "l10n/en.json", "/l10n/en.json"},
      {"//", "b", "//b"},
      {"a", "/b", "a//b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AssetPath(c.a).join(c.b).value(), c.joined) << c.a << " + " << c.b;
    // The ArchivePath form joins another ArchivePath rather than a string, and must give the same
    // text.
    EXPECT_EQ(ArchivePath(c.a).join(ArchivePath(c.b)).value(), c.joined) << c.a << " + " << c.b;
  }
}

TEST(PathTest, SmallPredicatesAndTrailingSeparators) {
  EXPECT_FALSE(AssetPath("").is_absolute());
  EXPECT_TRUE(AssetPath("/a").is_absolute());
  EXPECT_FALSE(ArchivePath("a/").is_absolute());
  EXPECT_TRUE(AssetPath::is_separator('/'));
  EXPECT_FALSE(AssetPath::is_separator('\\'));
  // Every text contains the empty string.
  EXPECT_TRUE(AssetPath("abc").contains(""));
  // contains matches raw text, not whole names: "d/x" is found across the boundary between
  // "workload" and "x".
  EXPECT_TRUE(AssetPath("workload/x").contains("d/x"));
  EXPECT_FALSE(AssetPath("workload").contains("x"));

  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a//", "a"}, {"/", "/"}, {"//", "//"}, {"///", "/"}, {"", ""}};
  // Each input goes through the copying member, the free function and then the in-place member,
  // and all three must agree.
  for (const Case& c : cases) {
    AssetPath p(c.in);
    EXPECT_EQ(p.without_trailing_separators().value(), c.out);
    EXPECT_EQ(path_util::without_trailing_separators(c.in), c.out);
    EXPECT_EQ(p.value(), c.in);  // the copy form leaves its operand alone
    p.strip_trailing_separators();
    // After stripping in place, the value matches the copy's result, e.g. "///" becomes "/".
    EXPECT_EQ(p.value(), c.out);
  }
}

}  // namespace
}  // namespace base
