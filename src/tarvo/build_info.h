// BuildInfo: the identity of the build that made a program: version numbers,
// build number, source branch and commit. Every program of the tree carries
// the same values; result documents record them, the banner and the about
// box show the product version text, and the desktop program names its
// result files after the major version.

#ifndef TARVO_BUILD_INFO_H_
#define TARVO_BUILD_INFO_H_

#include <cstdint>
#include <string>

namespace tarvo {

struct BuildInfo {
  // The record of this process, built on the first call (thread-safe) and
  // never changed afterwards.
  static const BuildInfo& instance();

  // The constants of this build.
  BuildInfo();

  // "Orvalis AI 1.8.0": the product name, a blank and `version`.
  std::string product_version() const;

  int32_t major;
  int32_t minor;
  int32_t patch;
  int32_t build;
  std::string branch;
  // Ten hexadecimal digits.
  std::string commit;
  // major.minor.patch
  std::string version;
};

}  // namespace tarvo

#endif  // TARVO_BUILD_INFO_H_
