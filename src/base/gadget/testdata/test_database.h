// The test device database for the tests of the look-ups and of the
// processor description: the build makes it from testdata/gadget_test.sql;
// load_test_database() packs it as "gadget/gadget.db" into an archive of its
// own and loads that into the asset manager, once per process, before the
// first look-up opens the database.

#ifndef BASE_GADGET_TESTDATA_TEST_DATABASE_H_
#define BASE_GADGET_TESTDATA_TEST_DATABASE_H_

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/asset_manager.h"
#include "testing/temp_dir.h"

namespace gadget::testdata {

inline constexpr char kTestDatabasePath[] = ORVALIS_BIN_DIR "/../gen/gadget-test/gadget/gadget.db";

inline std::string test_database_bytes() {
  std::ifstream in(kTestDatabasePath, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + kTestDatabasePath);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void load_test_database() {
  static const test_support::TempDir dir;
  static const bool loaded = [] {
    const std::string archive =
        test_support::make_archive(dir, "gadget-test.vlix", {{"gadget/gadget.db", test_database_bytes()}});
    base::AssetManager::instance().load_archive(archive);
    return true;
  }();
  (void)loaded;
}

}  // namespace gadget::testdata

#endif  // BASE_GADGET_TESTDATA_TEST_DATABASE_H_
