// PlatformNode: the platform a document was made on.

#ifndef BASE_DOCUMENT_PLATFORM_NODE_H_
#define BASE_DOCUMENT_PLATFORM_NODE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/document/node.h"

namespace base {

class PlatformNode : public Node {
 public:
  // Empty texts and 0 bits; the decoders fill it.
  PlatformNode() = default;

  // A new node (reference count 1) describing this build: the kernel's name
  // ("Linux"), the processor architecture ("x86_64" or "aarch64") and the
  // width of a pointer in bits.
  static PlatformNode* create_native();

  // "os" (string), "architecture" (string), "bits" (int32).
  const std::vector<NodeElement>& elements() const override;
  // "platform".
  std::string name() const override;

  const std::string& os() const { return os_; }
  const std::string& architecture() const { return architecture_; }
  int32_t bits() const { return bits_; }

 private:
  std::string os_;
  std::string architecture_;
  int32_t bits_ = 0;
};

}  // namespace base

#endif  // BASE_DOCUMENT_PLATFORM_NODE_H_
