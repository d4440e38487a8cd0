/*
 * Builds the PlatformNode that describes the running build and declares its table. create_native
 * takes the kernel name from uname, the architecture from compile-time macros and the bit width
 * from the pointer size. The table order os, architecture, bits is the field order in every
 * encoding.
 */
#include "base/document/platform_node.h"

#include <sys/utsname.h>

#include "base/string_util.h"

namespace base {
namespace {

// The architecture this build was compiled for.
#if defined(__x86_64__)
constexpr const char kArchitecture[] = "x86_64";
#elif defined(__aarch64__)
constexpr const char kArchitecture[] = "aarch64";
#else
#error "unsupported architecture"
#endif

// The kernel's name, "Linux" here; the same when uname cannot answer.
std::string operating_system_name() {
  struct utsname names = {};
  // If uname fails or reports an empty name, the node still gets "Linux" rather than an empty
  // text.
  if (uname(&names) != 0 || names.sysname[0] == '\0') return "Linux";
  // The kernel name is passed through to_valid_utf8 before it is stored.
  return to_valid_utf8(names.sysname);
}

}  // namespace

PlatformNode* PlatformNode::create_native() {
  auto* node = new PlatformNode();
  node->os_ = operating_system_name();
  node->architecture_ = kArchitecture;
  // A pointer of 8 bytes gives 8 * 8 = 64 bits.
  node->bits_ = static_cast<int32_t>(sizeof(void*) * 8);
  return node;
}

const std::vector<NodeElement>& PlatformNode::elements() const {
  static const std::vector<NodeElement> table = {
      make_node_element<kElementString>("os", &PlatformNode::os_),
      make_node_element<kElementString>("architecture", &PlatformNode::architecture_),
      make_node_element<kElementInt32>("bits", &PlatformNode::bits_),
  };
  return table;
}

std::string PlatformNode::name() const { return "platform"; }

}  // namespace base
