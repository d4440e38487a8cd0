// Test support: a host tree in a fresh temporary directory, the host root
// pointed at it for the fixture's life.
//
//   gadget::HostFixture host("laptop");      // a copy of testdata/hosts/laptop
//   host.write("/sys/class/backlight/x/brightness", "5");

#ifndef BASE_GADGET_TESTDATA_HOST_FIXTURE_H_
#define BASE_GADGET_TESTDATA_HOST_FIXTURE_H_

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/host.h"

namespace gadget {

class HostFixture {
 public:
  // A copy of the checked-in tree `name`; an empty name gives an empty tree
  // (a machine with nothing readable).
  explicit HostFixture(std::string_view name = "") {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvalis-host-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    if (!name.empty()) {
      std::filesystem::path source =
          std::filesystem::path(ORVALIS_SOURCE_DIR) / "src/base/gadget/testdata/hosts" / std::string(name);
      std::filesystem::copy(source, dir_, std::filesystem::copy_options::recursive);
    }
    root_.emplace(dir_);
  }
  ~HostFixture() {
    root_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  HostFixture(const HostFixture&) = delete;
  HostFixture& operator=(const HostFixture&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(std::string_view host_path) const { return dir_ + std::string(host_path); }

  // Writes a file at its live-machine path, making its directories.
  void write(std::string_view host_path, std::string_view contents) const {
    std::filesystem::path file = path(host_path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(contents.data(), contents.size());
  }
  void write(std::string_view host_path, const std::vector<uint8_t>& bytes) const {
    write(host_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void remove(std::string_view host_path) const { std::filesystem::remove_all(path(host_path)); }
  std::string read(std::string_view host_path) const {
    std::ifstream in(path(host_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string dir_;
  std::optional<ScopedHostRoot> root_;
};

}  // namespace gadget

#endif  // BASE_GADGET_TESTDATA_HOST_FIXTURE_H_
