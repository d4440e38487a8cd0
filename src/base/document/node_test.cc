/*
 * Tests the reference counting of nodes, the release of children by a parent, and the exact
 * checksum_text output, including its locale independence and lack of separators. Also tests which
 * elements template_context exports, and that it stops on a node map. TestNode, TemplateTestNode
 * and TestLeafNode supply tables with one element of every kind, and every destroyed leaf records
 * its id.
 */
#include "base/document/node.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/document/test_nodes.h"

namespace base {
namespace {

using testing::destroyed_leaf_ids;
using testing::TemplateTestNode;
using testing::TestLeafNode;
using testing::TestNode;

class NodeTest : public ::testing::Test {
 protected:
  // destroyed_leaf_ids is a static shared by every test, so each test starts from an empty list.
  void SetUp() override { destroyed_leaf_ids().clear(); }

  // i32 12, i64 -3, every container filled, an excluded note.
  static void fill(TestNode& node) {
    node.i32_ = 12;
    node.i64_ = -3;
    node.f_ = 1.5f;
    node.d_ = 2.5;
    // The length 3 keeps the zero byte, which would otherwise end the literal after "a".
    node.s_ = std::string("a\0b", 3);
    node.counts_ = {{"x", 1}};
    node.doubles_ = {1.0};
    node.i32s_ = {4, -5};
    node.i64s_ = {6};
    node.children_ = {new TestLeafNode(7, "p"), new TestLeafNode(8, "q")};
    // "b" is inserted first, but the map orders keys, so "a" comes first in the checksum.
    node.named_ = {{"b", new TestLeafNode(9, "r")}, {"a", new TestLeafNode(10, "s")}};
    node.child_ = new TestLeafNode(11, "t");
    node.note_ = "left out";
  }

  // Children in arrays, maps and single fields are destroyed in different groups, so ids are
  // sorted before comparing sets.
  static std::vector<int32_t> sorted_destroyed() {
    std::vector<int32_t> ids = destroyed_leaf_ids();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

// A new leaf starts with count 1. After retain it reaches 2, so the first release keeps the leaf
// alive. The second release deletes it without writing anything to stderr.
TEST_F(NodeTest, ReleaseDeletesOnTheLastReferenceSilently) {
  auto* leaf = new TestLeafNode(1);
  EXPECT_EQ(leaf->refcount(), 1);
  leaf->retain();
  EXPECT_EQ(leaf->refcount(), 2);
  ::testing::internal::CaptureStderr();
  leaf->release();
  EXPECT_TRUE(destroyed_leaf_ids().empty());
  leaf->release();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(destroyed_leaf_ids(), std::vector<int32_t>{1});
}

// Deleting while the count is still 1 must log the warning exactly once; the first and last match
// of the prefix have to be the same position.
TEST_F(NodeTest, DeletingAHeldNodeWarnsOnce) {
  auto* leaf = new TestLeafNode(2);
  ::testing::internal::CaptureStderr();
  delete leaf;
  std::string out = ::testing::internal::GetCapturedStderr();
  const std::string kWarning = "WARNING:refcountable.cc(";
  const std::string kText = ")] Deleting an object with a non-zero reference count.\r\n";
  ASSERT_NE(out.find(kWarning), std::string::npos) << out;
  EXPECT_EQ(out.find(kWarning), out.rfind(kWarning)) << out;
  EXPECT_NE(out.find(kText), std::string::npos) << out;
}

// The parent's destructor must release the array, map, child and spare children, ids 7 to 12, each
// exactly once.
TEST_F(NodeTest, ReleasingAParentReleasesEveryChildExactlyOnce) {
  ScopedRef<TestNode> node(new TestNode());
  fill(*node);
  node->spare_ = new TestLeafNode(12);
  node.reset();
  EXPECT_EQ(sorted_destroyed(), (std::vector<int32_t>{7, 8, 9, 10, 11, 12}));
}

// The shared leaf is retained to count 2. release_nodes takes it to 1 and destroys only leaves 1
// and 2, in vector order. The ScopedRef keeps the last reference.
TEST_F(NodeTest, ReleaseNodesReleasesInOrderAndEmptiesTheVector) {
  ScopedRef<TestLeafNode> shared(new TestLeafNode(3));
  shared->retain();
  NodeArray nodes = {new TestLeafNode(1), shared.get(), new TestLeafNode(2)};
  ScopedRef<TestNode> owner(new TestNode());
  owner->release_nodes(nodes);
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(destroyed_leaf_ids(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(shared->refcount(), 1);
}

TEST_F(NodeTest, ChecksumTextConcatenatesCountedElementsWithoutSeparators) {
  ScopedRef<TestNode> node(new TestNode());
  fill(*node);
  // i32, i64, the string with its zero byte, the int arrays, the children,
  // the map in key order (key, then child), the child; no float, double,
  // string map, double array or excluded note.
  EXPECT_EQ(node->checksum_text(), std::string("12-3a\0b4-567p8qa10sb9r11t", 25));

  ScopedRef<TestNode> empty(new TestNode());
  // The zero ints give "00". The empty string, empty arrays, empty map and null child add nothing.
  EXPECT_EQ(empty->checksum_text(), "00") << "a null child adds nothing";

  // No separators: 12 and "3" read the same as 1 and "23".
  ScopedRef<TestLeafNode> a(new TestLeafNode(12, "3")), b(new TestLeafNode(1, "23"));
  EXPECT_EQ(a->checksum_text(), b->checksum_text());
}

// Groups digits in threes with a comma, as many user locales do.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // "\3" asks for groups of three digits, so a locale-following stream would write 1234567 as
  // "1,234,567".
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(NodeTest, ChecksumTextIgnoresTheGlobalLocale) {
  std::locale old = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  ScopedRef<TestNode> node(new TestNode());
  node->i32_ = std::numeric_limits<int32_t>::min();
  node->i64_ = std::numeric_limits<int64_t>::max();
  node->i64s_ = {1234567};
  std::string text = node->checksum_text();
  // The old locale is restored before the expectation, so a failure cannot leave the grouping
  // locale for later tests.
  std::locale::global(old);
  // The text is the int32 minimum, the int64 maximum and then 1234567, all without commas.
  EXPECT_EQ(text, "-214748364892233720368547758071234567");
}

// A leaf whose template context carries one more value than its table.
class DecoratedLeaf : public TestLeafNode {
 public:
  using TestLeafNode::TestLeafNode;
  std::unique_ptr<mustache::HashMap> template_context() const override {
    auto context = TestLeafNode::template_context();
    context->set("extra", new mustache::Value<std::string>("yes"));
    return context;
  }
};

TEST_F(NodeTest, TemplateContextHoldsScalarsAndChildArrays) {
  ScopedRef<TemplateTestNode> node(new TemplateTestNode());
  fill(*node);
  // The decorated leaf is third, at index 2. Its extra value proves that child contexts come from
  // the virtual override.
  node->children_.push_back(new DecoratedLeaf(13, "u"));
  std::unique_ptr<mustache::HashMap> context = node->template_context();

  EXPECT_EQ(dynamic_cast<mustache::Value<int>&>(*context->get("i32")).value(), 12);
  EXPECT_EQ(dynamic_cast<mustache::Value<long long>&>(*context->get("i64")).value(), -3);
  EXPECT_EQ(dynamic_cast<mustache::Value<float>&>(*context->get("f")).value(), 1.5f);
  EXPECT_EQ(dynamic_cast<mustache::Value<double>&>(*context->get("d")).value(), 2.5);
  EXPECT_EQ(dynamic_cast<mustache::Value<std::string>&>(*context->get("s")).value(), std::string("a\0b", 3));
  // excluded_from_checksum affects only the checksum, so the note still appears in the template
  // context.
  EXPECT_EQ(dynamic_cast<mustache::Value<std::string>&>(*context->get("note")).value(), "left out");

  auto& children = dynamic_cast<mustache::Array&>(*context->get("children"));
  ASSERT_EQ(children.size(), 3u);
  auto& first = dynamic_cast<mustache::HashMap&>(*children.get(0));
  EXPECT_EQ(first.debug_string(), "{\"id\": 7,\"value\": p,}");
  auto& decorated = dynamic_cast<mustache::HashMap&>(*children.get(2));
  EXPECT_NE(decorated.get("extra"), nullptr) << "an override is honoured below the top";

  // Maps of numbers, number arrays and single children are left out of the context, even when set.
  for (const char* absent : {"counts", "doubles", "i32s", "i64s", "child", "spare"})
    EXPECT_EQ(context->get(absent), nullptr) << absent;
}

TEST_F(NodeTest, TemplateContextOfAnEmptyArrayIsAnEmptyArray) {
  ScopedRef<TemplateTestNode> node(new TemplateTestNode());
  std::unique_ptr<mustache::HashMap> context = node->template_context();
  // With no children, the key still holds an array, of size 0.
  auto* children = dynamic_cast<mustache::Array*>(context->get("children"));
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(children->size(), 0u);
  EXPECT_EQ(context->get("child"), nullptr);
}

TEST_F(NodeTest, TemplateContextOfANodeMapStops) {
  ScopedRef<TestNode> node(new TestNode());
  // TestNode's table keeps its node map, which reaches the assertion in node.cc.
  EXPECT_DEATH(node->template_context(), "Assertion failed: false, file src/base/document/node.cc");
}

}  // namespace
}  // namespace base
