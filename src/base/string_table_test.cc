/*
 * Checks placeholder filling, the wide variant, the entry of missing keys, overlaying and the
 * rejection of files that are not text objects, on tables built straight from JSON text. A fixture
 * loads the program archive and a temporary archive of test files into the process-wide asset
 * manager once per suite, so load(), set_language() and instance() go through real asset lookups.
 * The last test runs in a child process, so that instance() is first built there before any
 * archive exists.
 */
#include "base/string_table.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/json_value.h"
#include "base/logging.h"
#include "testing/error_text.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace base {
namespace {

// Builds a separate table from JSON text, without the asset manager or the process table.
StringTable table_of(const std::string& json) {
  StringTable table;
  table.merge(JSONValue::parse_text(json));
  return table;
}

TEST(StringTableTest, FillsPlaceholders) {
  StringTable table = table_of(R"({
    "saved": "Saved $1 to $2.",
    "cost": "Cost: $$5",
    "lone": "Total $",
    "swapped": "$2$1",
    "repeated": "$1-$1-$4",
    "other": "$5 and $x",
    "plain": "no placeholders",
    "null": null
  })");
  // One lookup per row: the key, the four arguments and the expected text.
  struct Case {
    const char* key;
    std::string a1, a2, a3, a4, expected;
  } cases[] = {
      {"saved", "doc", "out.json", "", "", "Saved doc to out.json."},
      {"cost", "", "", "", "", "Cost: $5"},
      {"lone", "x", "", "", "", "Total "},
      {"swapped", "a", "b", "", "", "ba"},
      {"repeated", "a", "b", "c", "d", "a-a-d"},
      {"saved", "$1", "$$", "", "", "Saved $1 to $$."},  // arguments are not scanned again
      {"other", "a", "", "", "", "$5 and $x"},
      {"plain", "unused", "", "", "", "no placeholders"},
      {"null", "", "", "", "", ""},
  };
  // The key is streamed with each failure, so the failing row is named.
  for (const Case& c : cases) EXPECT_EQ(table.format(c.key, c.a1, c.a2, c.a3, c.a4), c.expected) << c.key;
}

TEST(StringTableTest, FormatWideWidensEachByte) {
  StringTable table = table_of(R"({"open": "Unable to open $1 ($2)."})");
  // Both wide arguments are appended as they are; only the stored text goes through the byte
  // widening.
  EXPECT_EQ(table.format_wide("open", L"C:\\x.oq1", L"5"), L"Unable to open C:\\x.oq1 (5).");
  EXPECT_EQ(table.format_wide("missing"), L"");
}

TEST(StringTableTest, MissingKeyIsEnteredEmpty) {
  StringTable table = table_of(R"({"a": "A"})");
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.format("absent", "x"), "");
  // The miss entered "absent" with an empty text, so the size went from 1 to 2; the next lookup
  // finds that entry.
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.format("absent"), "");
}

TEST(StringTableTest, LaterFilesAreLaidOverEarlierOnes) {
  StringTable table = table_of(R"({"a": "first a", "b": "first b"})");
  table.merge(JSONValue::parse_text(R"({"b": "second b", "c": "second c"})"));
  EXPECT_EQ(table.format("a"), "first a");
  // "b" is in both objects and the second merge wins; "a" and "c" each come from the one object
  // that names them.
  EXPECT_EQ(table.format("b"), "second b");
  EXPECT_EQ(table.format("c"), "second c");
}

TEST(StringTableTest, RefusesFilesThatAreNotTextObjects) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"a": "A", "n": 5})", "JSON value is not a string"},
      {R"({"a": ["A"]})", "JSON value is not a string"},
      {R"(["a"])", "JSON value is not an object"},
  };
  for (const Case& c : cases) {
    // A fresh table for each case, so members read by one partial merge cannot leak into the next
    // case.
    StringTable table;
    try {
      table.merge(JSONValue::parse_text(c.json));
      // Reached only when merge returned without throwing.
      ADD_FAILURE() << c.json << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.json;
    }
  }
}

// Tables loaded from archives in the process-wide asset manager: the
// program's own "tarvo.vlix" and a small archive of test texts, whose names
// ("l10n/t6*.json") no other archive holds.
class StringTableArchiveTest : public ::testing::Test {
 protected:
  // The archives go into the process-wide asset manager, not into a fixture member, so every test
  // of the suite sees them; the directory stays until TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir();
    AssetManager& assets = AssetManager::instance();
    assets.load_archive("tarvo.vlix");
    // "t6-number" has a valid member before a number, and "t6-broken" is cut off after a key, so
    // the two files give the two different errors.
    assets.load_archive(test_support::make_archive(*dir_, "texts.vlix",
                                                   {
                                                       {"l10n/t6.json", R"({"greeting": "Hello, $1!"})"},
                                                       {"l10n/t6-over.json", R"({"greeting": "Hi, $1."})"},
                                                       {"l10n/t6-number.json", R"({"a": "A", "n": 1})"},
                                                       {"l10n/t6-broken.json", R"({"a": )"},
                                                   }));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static test_support::TempDir* dir_;
};

test_support::TempDir* StringTableArchiveTest::dir_ = nullptr;

TEST_F(StringTableArchiveTest, LoadsFilesFromTheArchive) {
  StringTable table;
  // A missing asset returns false before anything is parsed, so the size stays 0.
  EXPECT_FALSE(table.load("l10n/t6-missing.json"));
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.load("l10n/t6.json"));
  EXPECT_EQ(table.format("greeting", "you"), "Hello, you!");
  EXPECT_TRUE(table.load("/l10n/t6-over.json"));  // the second registered form of the name
  EXPECT_EQ(table.format("greeting", "you"), "Hi, you.");
}

TEST_F(StringTableArchiveTest, BadFilesThrow) {
  StringTable table;
  test_support::ScopedLogLevel quiet(LOG_FATAL);
  // "a" comes before "n" in the file, so it is already in the table when the number throws.
  EXPECT_EQ(test_support::error_text([&] { (void)table.load("l10n/t6-number.json"); }),
            "JSON value is not a string");
  EXPECT_EQ(table.format("a"), "A");  // members before the bad one were read
  EXPECT_EQ(test_support::error_text([&] { (void)table.load("l10n/t6-broken.json"); }),
            "json_loads() error: unexpected token near end of file");
}

TEST_F(StringTableArchiveTest, SetLanguageFallsBackToEnglish) {
  StringTable table;
  // "l10n/t6.json" exists, so only its greeting is loaded and a program key such as
  // "document_title_summary" still reads as empty.
  EXPECT_TRUE(table.set_language("t6"));
  EXPECT_EQ(table.format("greeting", "x"), "Hello, x!");
  EXPECT_EQ(table.format("document_title_summary"), "");
  // No "zz" file exists, so the English file is laid over the same table and set_language returns
  // that load's true.
  EXPECT_TRUE(table.set_language("zz"));
  EXPECT_NE(table.format("document_title_summary"), "");
}

TEST_F(StringTableArchiveTest, InstanceHoldsTheProgramTexts) {
  StringTable& table = StringTable::instance();
  EXPECT_EQ(&table, &StringTable::instance());
  // Two calls give the same object, and "console_error_write" must hold its first argument
  // somewhere in the filled text.
  EXPECT_NE(table.format("document_title_summary"), "");
  EXPECT_NE(table.format("console_error_write", "out.csv").find("out.csv"), std::string::npos);
}

TEST(StringTableDeathTest, InstanceStaysEmptyWithoutTheArchive) {
  // In a process of its own, where no archive was ever loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exits 0 only when the table was empty before the archive was loaded and is still empty after:
  // the function-local static was built once and is not filled again.
  EXPECT_EXIT(
      {
        StringTable& table = StringTable::instance();
        const bool empty = table.size() == 0 && table.format("document_title_summary").empty();
        AssetManager::instance().load_archive("tarvo.vlix");  // too late for the table
        std::exit(empty && StringTable::instance().format("document_title_summary").empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace base
