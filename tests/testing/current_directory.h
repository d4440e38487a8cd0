// Runs a test inside a directory of its own, for code that writes into the
// current directory (workload validation files):
//
//   test_support::TempDir dir;
//   test_support::CurrentDirectory here(dir.path());  // back where it was when `here` goes

#ifndef TESTING_CURRENT_DIRECTORY_H_
#define TESTING_CURRENT_DIRECTORY_H_

#include <filesystem>
#include <string>

namespace test_support {

class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;
  ~CurrentDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }

 private:
  std::filesystem::path previous_;
};

}  // namespace test_support

#endif  // TESTING_CURRENT_DIRECTORY_H_
