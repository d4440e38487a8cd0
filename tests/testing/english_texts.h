// The program's archive (tarvo.vlix, beside the test programs) and its
// English string table, for tests of code whose texts come from the table:
//
//   class MetricFormatTest : public test_support::EnglishTextsTest {};
//
// or test_support::load_english_texts() where a suite does more first.

#ifndef TESTING_ENGLISH_TEXTS_H_
#define TESTING_ENGLISH_TEXTS_H_

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/string_table.h"

namespace test_support {

// Loads the archive into the process's asset manager and the English texts
// into its string table; a table that does not load fails the test.
inline void load_english_texts() {
  base::AssetManager::instance().load_archive("tarvo.vlix");
  ASSERT_TRUE(base::StringTable::instance().load("l10n/en.json"));
}

// A fixture whose suite loads them once.
class EnglishTextsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_english_texts(); }
};

}  // namespace test_support

#endif  // TESTING_ENGLISH_TEXTS_H_
