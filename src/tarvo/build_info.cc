/*
 * Holds this build's fixed identity in one lazily built record and formats the product version
 * text from it.
 */
#include "tarvo/build_info.h"

#include <fmt/core.h>

namespace tarvo {
namespace {

constexpr char kProductName[] = "Orvalis AI";

}  // namespace

const BuildInfo& BuildInfo::instance() {
  static const BuildInfo info;
  return info;
}

// `version` is declared last, so it is formatted after major, minor and patch are set, giving
// "1.8.0".
BuildInfo::BuildInfo()
    : major(1),
      minor(8),
      patch(0),
      build(101985),
      branch("tarvo-main-build"),
      commit("937b404dcb"),
      version(fmt::format("{}.{}.{}", major, minor, patch)) {}

std::string BuildInfo::product_version() const { return fmt::format("{} {}", kProductName, version); }

}  // namespace tarvo
