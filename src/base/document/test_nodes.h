// Node classes for tests of the document tree and its encoders.
//
// TestLeafNode is a small child with an id, a text and a metric id; every
// leaf that is destroyed records its id, so a test can prove that each child
// is released exactly once. TestNode declares one element of every kind
// (children are leaves). TestDocument is a document whose table adds, after
// the document's own, one element of every kind it does not already have.
// Header only: the tests include it.

#ifndef BASE_DOCUMENT_TEST_NODES_H_
#define BASE_DOCUMENT_TEST_NODES_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/document/document.h"
#include "base/document/node.h"

namespace base::testing {

// Ids of the leaves destroyed so far, in order. Tests clear it first.
inline std::vector<int32_t>& destroyed_leaf_ids() {
  static std::vector<int32_t> ids;
  return ids;
}

class TestLeafNode : public Node {
 public:
  TestLeafNode() = default;
  explicit TestLeafNode(int32_t id, std::string value = std::string()) : id_(id), value_(std::move(value)) {}
  ~TestLeafNode() override { destroyed_leaf_ids().push_back(id_); }

  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = {
        make_node_element<kElementInt32>("id", &TestLeafNode::id_),
        make_node_element<kElementString>("value", &TestLeafNode::value_),
    };
    return table;
  }
  std::string name() const override { return "leaf"; }
  std::optional<int32_t> metric_id() const override { return id_; }

  int32_t id_ = 0;
  std::string value_;
};

// One element of every kind, in kind order, then an optional child, then a
// text left out of the checksum.
class TestNode : public Node {
 public:
  ~TestNode() override {
    release_nodes(children_);
    for (auto& [key, node] : named_) node->release();
    if (child_) child_->release();
    if (spare_) spare_->release();
  }

  static const std::vector<NodeElement>& table() {
    static const std::vector<NodeElement> elements = {
        make_node_element<kElementInt32>("i32", &TestNode::i32_),
        make_node_element<kElementInt64>("i64", &TestNode::i64_),
        make_node_element<kElementFloat>("f", &TestNode::f_),
        make_node_element<kElementDouble>("d", &TestNode::d_),
        make_node_element<kElementString>("s", &TestNode::s_),
        make_node_element<kElementStringIntMap>("counts", &TestNode::counts_),
        make_node_element<kElementDoubleArray>("doubles", &TestNode::doubles_),
        make_node_element<kElementInt32Array>("i32s", &TestNode::i32s_),
        make_node_element<kElementInt64Array>("i64s", &TestNode::i64s_),
        make_node_element<kElementNodeArray>("children", &TestNode::children_, /*optional=*/false,
                                             /*excluded_from_checksum=*/false, &new_node<TestLeafNode>),
        make_node_element<kElementNodeMap>("named", &TestNode::named_, /*optional=*/false,
                                           /*excluded_from_checksum=*/false, &new_node<TestLeafNode>),
        make_node_element<kElementNode>("child", &TestNode::child_, /*optional=*/false,
                                        /*excluded_from_checksum=*/false, &new_node<TestLeafNode>),
        make_node_element<kElementNode>("spare", &TestNode::spare_, /*optional=*/true,
                                        /*excluded_from_checksum=*/false, &new_node<TestLeafNode>),
        make_node_element<kElementString>("note", &TestNode::note_, /*optional=*/false,
                                          /*excluded_from_checksum=*/true),
    };
    return elements;
  }
  const std::vector<NodeElement>& elements() const override { return table(); }
  std::string name() const override { return "test"; }

  int32_t i32_ = 0;
  int64_t i64_ = 0;
  float f_ = 0;
  double d_ = 0;
  std::string s_;
  StringIntMap counts_;
  std::vector<double> doubles_;
  std::vector<int32_t> i32s_;
  std::vector<int64_t> i64s_;
  NodeArray children_;
  NodeMap named_;
  Node* child_ = nullptr;
  Node* spare_ = nullptr;
  std::string note_;
};

// A table without its node maps.
inline std::vector<NodeElement> without_node_maps(std::vector<NodeElement> elements) {
  elements.erase(std::remove_if(elements.begin(), elements.end(),
                                [](const NodeElement& e) { return e.kind == kElementNodeMap; }),
                 elements.end());
  return elements;
}

// TestNode without its node map: a table that templates can use.
class TemplateTestNode : public TestNode {
 public:
  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = without_node_maps(TestNode::table());
    return table;
  }
};

// Type 7, version 3, salt "test-salt". Its metrics are leaves.
class TestDocument : public Document {
 public:
  TestDocument() : Document(7, 3) {}
  ~TestDocument() override {
    for (auto& [key, node] : named_) node->release();
  }

  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = [] {
      std::vector<NodeElement> elements = document_elements();
      std::vector<NodeElement> own = {
          make_node_element<kElementString>("system_uuid", &TestDocument::system_uuid_),
          make_node_element<kElementNodeArray>("metrics", &TestDocument::metrics_, /*optional=*/false,
                                               /*excluded_from_checksum=*/false, &new_node<TestLeafNode>),
          make_node_element<kElementNode>("browser", &TestDocument::browser_, /*optional=*/true,
                                          /*excluded_from_checksum=*/false, &new_node<BrowserNode>),
          make_node_element<kElementNode>("platform", &TestDocument::platform_, /*optional=*/true,
                                          /*excluded_from_checksum=*/false, &new_node<PlatformNode>),
          make_node_element<kElementInt64>("i64", &TestDocument::i64_),
          make_node_element<kElementFloat>("f", &TestDocument::f_),
          make_node_element<kElementDouble>("d", &TestDocument::d_),
          make_node_element<kElementStringIntMap>("counts", &TestDocument::counts_),
          make_node_element<kElementDoubleArray>("doubles", &TestDocument::doubles_),
          make_node_element<kElementInt32Array>("i32s", &TestDocument::i32s_),
          make_node_element<kElementInt64Array>("i64s", &TestDocument::i64s_),
          make_node_element<kElementNodeMap>("named", &TestDocument::named_, /*optional=*/false,
                                             /*excluded_from_checksum=*/false, &new_node<TestLeafNode>),
      };
      elements.insert(elements.end(), own.begin(), own.end());
      return elements;
    }();
    return table;
  }
  std::string name() const override { return "testdoc"; }
  std::string checksum_salt() const override { return "test-salt"; }
  std::string upload_host() const override { return "results.example"; }
  std::string upload_path() const override { return "/documents/"; }
  std::string csv() const override { return std::string(); }
  std::string html() const override { return std::string(); }

  // The document's own fields, open to the tests.
  using Document::branch_;
  using Document::build_;
  using Document::checksum_;
  using Document::commit_;
  using Document::uuid_;
  using Document::version_;

  int64_t i64_ = 0;
  float f_ = 0;
  double d_ = 0;
  StringIntMap counts_;
  std::vector<double> doubles_;
  std::vector<int32_t> i32s_;
  std::vector<int64_t> i64s_;
  NodeMap named_;
};

// TestDocument of type 7 and any version, without its node map, the one kind
// that the binary form does not hold.
class WireTestDocument : public TestDocument {
 public:
  explicit WireTestDocument(int32_t version = 1) { document_version_ = version; }

  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = without_node_maps(TestDocument::elements());
    return table;
  }
};

}  // namespace base::testing

#endif  // BASE_DOCUMENT_TEST_NODES_H_
