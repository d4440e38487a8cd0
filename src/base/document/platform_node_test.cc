/*
 * Checks that create_native agrees with uname and the compile target. Also pins the element tables
 * of PlatformNode and BrowserNode, whose order, names, kinds and flags stored documents depend on.
 * Checks BrowserNode's choice of address and its UTF-8 handling.
 */
#include "base/document/platform_node.h"

#include <sys/utsname.h>

#include <string>

#include <gtest/gtest.h>

#include "base/document/browser_node.h"

namespace base {
namespace {

struct ElementShape {
  std::string name;
  int32_t kind;
};

// The tables are part of every stored document: order, names and kinds.
void expect_table(const Node& node, const std::vector<ElementShape>& shape) {
  const std::vector<NodeElement>& table = node.elements();
  ASSERT_EQ(table.size(), shape.size());
  for (size_t i = 0; i < shape.size(); ++i) {
    EXPECT_EQ(table[i].name, shape[i].name) << i;
    EXPECT_EQ(table[i].kind, shape[i].kind) << i;
    // None of these tables marks an element optional or excluded from the checksum.
    EXPECT_FALSE(table[i].optional) << i;
    EXPECT_FALSE(table[i].excluded_from_checksum) << i;
  }
  // A second call to elements() must return the very same vector, which proves that the
  // function-local static is built once.
  EXPECT_EQ(&node.elements(), &table) << "one table per class";
}

TEST(PlatformNodeTest, NativeNodeDescribesThisBuild) {
  ScopedRef<PlatformNode> node(PlatformNode::create_native());
  struct utsname names = {};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(node->os(), names.sysname);
  EXPECT_EQ(node->os(), "Linux");
#if defined(__x86_64__)
  EXPECT_EQ(node->architecture(), "x86_64");
#else
  EXPECT_EQ(node->architecture(), "aarch64");
#endif
  EXPECT_EQ(node->bits(), 64);
  EXPECT_EQ(node->refcount(), 1);
  EXPECT_EQ(node->name(), "platform");
  // The checksum has no separators, so it is simply os, architecture and "64" joined.
  EXPECT_EQ(node->checksum_text(), node->os() + node->architecture() + "64");
  expect_table(*node, {{"os", kElementString}, {"architecture", kElementString}, {"bits", kElementInt32}});
}

TEST(BrowserNodeTest, PreferredUrlAndWhatIsCounted) {
  ScopedRef<BrowserNode> node(new BrowserNode());
  EXPECT_EQ(node->name(), "browser");
  expect_table(*node, {{"url", kElementString}});

  node->set_url("https://results.example/r/1");
  EXPECT_EQ(node->preferred_url(), "https://results.example/r/1");
  node->set_claim_url("https://results.example/r/1/claim?key=k");
  // Once a claim address is set, preferred_url returns it, while url() keeps the plain address.
  EXPECT_EQ(node->preferred_url(), "https://results.example/r/1/claim?key=k");
  EXPECT_EQ(node->url(), "https://results.example/r/1");
  EXPECT_EQ(node->checksum_text(), "https://results.example/r/1") << "the claim address is no element";

  node->set_url("bad\xFF");
  // The invalid byte 0xFF is replaced by the three-byte UTF-8 replacement character.
  EXPECT_EQ(node->url(), "bad\xEF\xBF\xBD") << "texts enter the node as valid UTF-8";
}

}  // namespace
}  // namespace base
