// HostFixture: a host tree in a private temporary directory, with the host
// root (base/gadget/host/host.h) pointed at it while the fixture lives.
//
//   test_support::HostFixture host("laptop");  // a copy of src/base/gadget/testdata/hosts/laptop
//   host.write("/sys/class/backlight/x/brightness", "5");

#ifndef TESTING_HOST_FIXTURE_H_
#define TESTING_HOST_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/gadget/host/host.h"
#include "testing/temp_dir.h"

namespace test_support {

class HostFixture {
 public:
  // A copy of the checked-in tree `name`; an empty name gives an empty tree
  // (a machine with nothing readable).
  explicit HostFixture(std::string_view name = "") {
    if (!name.empty()) {
      std::filesystem::path source =
          std::filesystem::path(ORVALIS_SOURCE_DIR) / "src/base/gadget/testdata/hosts" / std::string(name);
      std::filesystem::copy(source, dir_.path(), std::filesystem::copy_options::recursive);
    }
    root_.emplace(dir_.path());
  }
  HostFixture(const HostFixture&) = delete;
  HostFixture& operator=(const HostFixture&) = delete;

  // The real path of a file named by its live-machine path.
  std::string path(std::string_view host_path) const { return dir_.path() + std::string(host_path); }

  // Writes a file at its live-machine path, making its directories.
  void write(std::string_view host_path, std::string_view contents) const {
    dir_.write(host_path.substr(1), contents);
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
  TempDir dir_;
  std::optional<gadget::ScopedHostRoot> root_;  // restored before the tree goes
};

}  // namespace test_support

#endif  // TESTING_HOST_FIXTURE_H_
