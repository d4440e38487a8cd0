// Runs a test inside a fresh directory of its own, for code that writes into
// the current directory (workload validation files):
//
//   test_support::CurrentDirectory here;  // back where it was, and removed, when `here` goes
//   ... here.path() ...

#ifndef TESTING_CURRENT_DIRECTORY_H_
#define TESTING_CURRENT_DIRECTORY_H_

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace test_support {

class CurrentDirectory {
 public:
  CurrentDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;
  ~CurrentDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }

  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;  // goes after the way back
  std::filesystem::path previous_;
};

}  // namespace test_support

#endif  // TESTING_CURRENT_DIRECTORY_H_
