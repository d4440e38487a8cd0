/*
 * Checks BinaryEncoder against streams built by hand from little-endian pieces: i32, i64, f64 and
 * str, ending with kEnd. Tag mirrors the indices of TestNode's element table. The tests pin the
 * exact bytes written, the round trip of every element kind and of whole documents, and lenient
 * reading of reordered, omitted and repeated elements. They also cover refusal, with ERROR
 * records, of malformed input, the bounds on allocation, the nesting limit, and the rules on
 * header and version. Last comes a deterministic sweep of mutated documents. SetUp clears
 * destroyed_leaf_ids so that each test sees only the leaves that it released itself.
 */
#include "base/document/binary_encoder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/document/browser_node.h"
#include "base/document/document.h"
#include "base/document/platform_node.h"
#include "base/document/test_nodes.h"
#include "base/logging.h"
#include "testing/allocation_watch.h"
#include "testing/scoped_log_level.h"

namespace base {
namespace {

using testing::destroyed_leaf_ids;
using testing::TemplateTestNode;
using testing::TestLeafNode;
using testing::TestNode;
using testing::WireTestDocument;

// Little-endian pieces of hand-made streams.
std::string i32(int32_t value) {
  // memcpy copies the host's byte order. The expected streams therefore equal the little-endian
  // form only on a little-endian host.
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}
std::string i64(int64_t value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}
std::string f64(double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}
// A string is its int32 byte count followed by its bytes, so str("s") is 5 bytes and str("") is 4.
std::string str(const std::string& text) { return i32(static_cast<int32_t>(text.size())) + text; }
// 255 is BinaryEncoder::kEndTag, which closes every node encoding.
const std::string kEnd = i32(255);

// Tags of TestNode's table.
enum Tag : int32_t {
  // The order must match TestNode's table, because a tag is an element's index. kTableSize, 14, is
  // the first tag that no element has.
  kI32 = 0,
  kI64,
  kF,
  kD,
  kS,
  kCounts,
  kDoubles,
  kI32s,
  kI64s,
  kChildren,
  kNamed,
  kChild,
  kSpare,
  kNote,
  kTableSize
};

// Only the payload is returned, without the pickle's header, so the result can be compared
// directly with a hand-built stream.
std::string payload_of(const Node& node) {
  Pickle pickle;
  EXPECT_TRUE(BinaryEncoder::encode_node(node, pickle));
  return std::string(pickle.payload(), pickle.payload_size());
}

class BinaryEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { destroyed_leaf_ids().clear(); }

  // Every element filled, the node map excepted (the form has none).
  static ScopedRef<TemplateTestNode> filled() {
    // The values sit at the edges of each kind: INT32_MIN, infinity, a string with a NUL and a
    // 0xFF byte, an empty map key, -0.0 and the smallest denormal. This shows that none of them is
    // altered on the way through.
    ScopedRef<TemplateTestNode> node(new TemplateTestNode());
    node->i32_ = std::numeric_limits<int32_t>::min();
    node->i64_ = -1000000000000;
    node->f_ = 1.5f;
    node->d_ = std::numeric_limits<double>::infinity();
    node->s_ = std::string("a\0\xFF<", 4);
    node->counts_ = {{"x", 1}, {"", -2}};
    node->doubles_ = {0.1, -0.0, std::numeric_limits<double>::denorm_min()};
    node->i32s_ = {4, -5};
    node->i64s_ = {std::numeric_limits<int64_t>::min()};
    node->children_ = {new TestLeafNode(7, "p"), new TestLeafNode(8, "")};
    node->child_ = new TestLeafNode(11, "t");
    node->note_ = "left out of the checksum";
    return node;
  }

  // Decodes `payload` into a new node; `ok` gets the result and `log` what
  // was written to the error stream.
  static ScopedRef<TestNode> decode(const std::string& payload, bool* ok, std::string* log = nullptr) {
    Pickle pickle;
    // The payload goes in as raw bytes, so the pickle's payload is exactly the hand-made stream.
    EXPECT_TRUE(pickle.write_bytes(payload.data(), payload.size()));
    ScopedRef<TestNode> node(new TestNode());
    Pickle::Iterator iterator = nullptr;
    ::testing::internal::CaptureStderr();
    *ok = BinaryEncoder::decode_node(node.get(), pickle, iterator);
    std::string captured = ::testing::internal::GetCapturedStderr();
    if (log) *log = captured;
    if (*ok) {
      // A successful decode must stop right after the node's closing tag. Leftover bytes would
      // mean the reader stopped early.
      EXPECT_EQ(pickle.remaining(iterator), 0u) << "the node must end the payload";
    }
    return node;
  }
};

TEST_F(BinaryEncoderTest, WritesAPlatformNodeByteForByte) {
  ScopedRef<PlatformNode> platform(new PlatformNode());
  const auto& elements = platform->elements();
  *platform->element_ptr<std::string>(elements[0]) = "Windows";
  *platform->element_ptr<std::string>(elements[1]) = "x86_64";
  *platform->element_ptr<int32_t>(elements[2]) = 64;
  // The 41 bytes are 4 for the tag, 11 for "Windows", 4 for the tag, 10 for "x86_64", 4 for the
  // tag, 4 for the 64 and 4 for the end tag.
  const std::string expected = i32(0) + str("Windows") + i32(1) + str("x86_64") + i32(2) + i32(64) + kEnd;
  EXPECT_EQ(expected.size(), 41u);
  EXPECT_EQ(payload_of(*platform), expected);
}

TEST_F(BinaryEncoderTest, WritesEveryKindInTableOrder) {
  ScopedRef<TestNode> node(new TestNode());
  node->i32_ = 3;
  node->i64_ = -4;
  node->f_ = 1.5f;
  node->d_ = 0.5;
  node->s_ = "s";
  node->counts_ = {{"k", 9}};
  node->doubles_ = {2.0};
  node->i32s_ = {5, 6};
  node->children_ = {new TestLeafNode(7, "c")};
  node->named_ = {{"m", new TestLeafNode(8)}};
  node->child_ = new TestLeafNode(10, "d");
  // There is no helper for floats, so the 4 bytes of 1.5f are copied by hand.
  float f = 1.5f;
  std::string f32(4, '\0');
  std::memcpy(f32.data(), &f, 4);

  ::testing::internal::CaptureStderr();
  const std::string payload = payload_of(*node);
  // The node map is the one element the form cannot hold: a FATAL record,
  // neither tag nor value; the absent spare child writes nothing either.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(":FATAL:binary_encoder.cc("), std::string::npos);
  // The empty i64s_ array still writes its tag and a count of 0. Each leaf child is its own node
  // encoding: tag 0 with the id, tag 1 with the value, then end. The empty note_ ends with an
  // empty string.
  EXPECT_EQ(payload, i32(kI32) + i32(3) + i32(kI64) + i64(-4) + i32(kF) + f32 + i32(kD) + f64(0.5) + i32(kS) +
                         str("s") + i32(kCounts) + i32(1) + str("k") + i32(9) + i32(kDoubles) + i32(1) +
                         f64(2.0) + i32(kI32s) + i32(2) + i32(5) + i32(6) + i32(kI64s) + i32(0) +
                         i32(kChildren) + i32(1) + i32(0) + i32(7) + i32(1) + str("c") + kEnd + i32(kChild) +
                         i32(0) + i32(10) + i32(1) + str("d") + kEnd + i32(kNote) + str("") + kEnd);
}

TEST_F(BinaryEncoderTest, EveryKindRoundTrips) {
  ScopedRef<TemplateTestNode> node = filled();
  Pickle pickle;
  ASSERT_TRUE(BinaryEncoder::encode_node(*node, pickle));

  ScopedRef<TemplateTestNode> copy(new TemplateTestNode());
  Pickle::Iterator iterator = nullptr;
  ASSERT_TRUE(BinaryEncoder::decode_node(copy.get(), pickle, iterator));
  EXPECT_EQ(pickle.remaining(iterator), 0u);
  // Equal checksum text is the coarse check, and the comparisons that follow it, field by field,
  // show which element differs.
  EXPECT_EQ(copy->checksum_text(), node->checksum_text());
  EXPECT_EQ(copy->i32_, node->i32_);
  EXPECT_EQ(copy->i64_, node->i64_);
  EXPECT_EQ(copy->f_, node->f_);
  EXPECT_EQ(copy->d_, node->d_);
  EXPECT_EQ(copy->s_, node->s_);
  EXPECT_EQ(copy->counts_, node->counts_);
  ASSERT_EQ(copy->doubles_.size(), 3u);
  // memcmp is used because -0.0 == 0.0 is true, so only a bit comparison shows that the sign
  // survived.
  EXPECT_EQ(std::memcmp(copy->doubles_.data(), node->doubles_.data(), 3 * sizeof(double)), 0);  // -0.0 too
  EXPECT_EQ(copy->i32s_, node->i32s_);
  EXPECT_EQ(copy->i64s_, node->i64s_);
  ASSERT_EQ(copy->children_.size(), 2u);
  EXPECT_EQ(static_cast<TestLeafNode*>(copy->children_[1])->id_, 8);
  ASSERT_NE(copy->child_, nullptr);
  EXPECT_EQ(static_cast<TestLeafNode*>(copy->child_)->value_, "t");
  // spare_ was null, so nothing was written for it, and the copy keeps its constructor's null.
  EXPECT_EQ(copy->spare_, nullptr);
  EXPECT_EQ(copy->note_, node->note_);

  // A NaN keeps its bits.
  node->d_ = std::numeric_limits<double>::quiet_NaN();
  Pickle again;
  ASSERT_TRUE(BinaryEncoder::encode_node(*node, again));

  // A pickle that takes no writes (a view) fails the encoding.
  const char held[4] = {};
  Pickle view(held, sizeof held);
  // The view over 4 held bytes refuses the first write. Writer makes the failure sticky, so
  // encode_node reports false.
  EXPECT_FALSE(BinaryEncoder::encode_node(*node, view));
  ScopedRef<TemplateTestNode> nan(new TemplateTestNode());
  iterator = nullptr;
  ASSERT_TRUE(BinaryEncoder::decode_node(nan.get(), again, iterator));
  // NaN never equals itself, so the copy is checked with isnan instead of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(nan->d_));
}

TEST_F(BinaryEncoderTest, AcceptsElementsInAnyOrderLeftOutOrRepeated) {
  bool ok = false;
  // The end tag at once: the constructor's values.
  ScopedRef<TestNode> empty = decode(kEnd, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(empty->i32_, 0);
  EXPECT_EQ(empty->child_, nullptr);

  // Worked through, the stream gives these results. The two i32 runs leave 2. The map runs give a
  // = 1 and b = 6, because emplace keeps an existing key. The children runs give an empty leaf and
  // then leaf 4. The child runs give leaf 1 and then leaf 2. The doubles runs give {1, 2} and then
  // {3}.
  ScopedRef<TestNode> node = decode(
      i32(kS) + str("first") + i32(kI32) + i32(1) + i32(kI32) + i32(2) +                           // scalars
          i32(kCounts) + i32(1) + str("a") + i32(1) + i32(kCounts) + i32(2) + str("a") + i32(5) +  // maps
          str("b") + i32(6) + i32(kChildren) + i32(1) + kEnd + i32(kChildren) + i32(1) + i32(0) +  // children
          i32(4) + kEnd + i32(kChild) + i32(0) + i32(1) + kEnd + i32(kChild) + i32(0) + i32(2) + kEnd +
          i32(kDoubles) + i32(2) + f64(1) + f64(2) + i32(kDoubles) + i32(1) + f64(3) + kEnd,
      &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(node->s_, "first");
  EXPECT_EQ(node->i32_, 2);
  EXPECT_EQ(node->counts_, (StringIntMap{{"a", 1}, {"b", 6}}));
  ASSERT_EQ(node->children_.size(), 2u);
  EXPECT_EQ(static_cast<TestLeafNode*>(node->children_[1])->id_, 4);
  EXPECT_EQ(static_cast<TestLeafNode*>(node->child_)->id_, 2);
  // Leaf 1 is released at the moment leaf 2 replaces it as child_, and it is the only leaf
  // destroyed while the node lives.
  EXPECT_EQ(destroyed_leaf_ids(), std::vector<int32_t>{1});  // the replaced child
  // decode_array resizes the vector to the new count and overwrites it. A repeated array therefore
  // replaces the earlier one instead of appending, unlike children and map entries.
  EXPECT_EQ(node->doubles_, std::vector<double>{3});
}

TEST_F(BinaryEncoderTest, RefusesMalformedStreamsWithARecord) {
  struct Case {
    const char* name;
    std::string payload;
    std::vector<std::string> records;  // the texts logged, in order
  };
  // With INT32_MAX as a count, every container kind must be refused by the bytes-remaining check
  // before anything is allocated for it.
  const std::string cases_huge = i32(std::numeric_limits<int32_t>::max());
  // The counts are checked against the bytes that remain divided by the smallest item: 8 for a
  // double, an int64 or a map entry, 4 for an int32 or a node. With 4 bytes left, an int64 count
  // passes only if it is 0. In "array cut short", a count of 2 against 7 bytes fails because 7 / 4
  // is 1.
  const Case cases[] = {
      {"empty", "", {"pickle->read_int32(iterator, &tag) failed"}},
      {"no end tag", i32(kI32) + i32(1), {"pickle->read_int32(iterator, &tag) failed"}},
      {"ends after an int32 tag",
       i32(kI32),
       {"pickle->read_int32(iterator, node->element_ptr<int32_t>(element)) failed"}},
      {"ends after an int64 tag",
       i32(kI64),
       {"pickle->read_int64(iterator, node->element_ptr<int64_t>(element)) failed"}},
      {"ends after a float tag",
       i32(kF),
       {"pickle->read_float(iterator, node->element_ptr<float>(element)) failed"}},
      {"ends after a double tag",
       i32(kD) + "1234",
       {"pickle->read_double(iterator, node->element_ptr<double>(element)) failed"}},
      {"string longer than the rest",
       i32(kS) + i32(9) + "abc",
       {"pickle->read_string(iterator, node->element_ptr<std::string>(element)) failed"}},
      {"tag equal to the table size", i32(kTableSize) + kEnd, {"Unknown element tag 14"}},
      {"negative tag", i32(-1) + kEnd, {"Unknown element tag -1"}},
      {"tag of the node map", i32(kNamed) + i32(0) + kEnd, {"names a node map"}},
      {"negative array count",
       i32(kDoubles) + i32(-1) + kEnd,
       {"Negative count -1",
        "decode_array(node->element_ptr<std::vector<double>>(element), pickle, iterator) failed"}},
      {"huge array count",
       i32(kI64s) + cases_huge + kEnd,
       {"exceeds the 4 bytes that remain",
        "decode_array(node->element_ptr<std::vector<int64_t>>(element), pickle, iterator) failed"}},
      {"array cut short",
       i32(kI32s) + i32(2) + i32(1) + std::string(3, '\0'),
       {"exceeds the 7 bytes that remain",
        "decode_array(node->element_ptr<std::vector<int32_t>>(element), pickle, iterator) failed"}},
      {"huge map count", i32(kCounts) + cases_huge + kEnd, {"exceeds the 4 bytes that remain"}},
      {"map value missing",
       i32(kCounts) + i32(1) + str("k") + std::string(3, '\0'),
       {"pickle->read_int32(iterator, &value) failed"}},
      {"huge child count", i32(kChildren) + cases_huge + kEnd, {"exceeds the 4 bytes that remain"}},
      {"bad child",
       i32(kChildren) + i32(1) + i32(2) + kEnd + kEnd,
       {"Unknown element tag 2", "decode_node(child, pickle, iterator) failed"}},
      {"child without its end",
       i32(kChild) + i32(0) + i32(1),
       {"pickle->read_int32(iterator, &tag) failed", "decode_node(child, pickle, iterator) failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    std::string log;
    decode(c.payload, &ok, &log);
    EXPECT_FALSE(ok);
    size_t at = 0;
    for (const std::string& record : c.records) {
      // Records are searched from the previous match onward, so the inner failure must be logged
      // before the failure of the call around it.
      at = log.find(record, at);
      ASSERT_NE(at, std::string::npos) << "missing \"" << record << "\" in:\n" << log;
    }
    // Malformed input is an expected condition, so it logs at ERROR only. FATAL is kept for kinds
    // that the form cannot hold at all.
    EXPECT_EQ(log.find(":FATAL:"), std::string::npos) << log;
  }
  // Every child made on the way was released again.
  EXPECT_EQ(destroyed_leaf_ids().size(), 2u);
}

TEST_F(BinaryEncoderTest, AHugeCountAllocatesNothing) {
  if (!testing::AllocationWatch::available()) GTEST_SKIP() << "needs the sanitizers' allocator hooks";
  for (int32_t tag : {kDoubles, kI32s, kI64s, kCounts, kChildren}) {
    SCOPED_TRACE(tag);
    testing::AllocationWatch watch;
    bool ok = true;
    // The 64 trailing bytes leave room for a few items, but INT32_MAX still fails read_count
    // before the reserve or resize that would follow.
    decode(i32(tag) + i32(std::numeric_limits<int32_t>::max()) + std::string(64, '\0'), &ok);
    EXPECT_FALSE(ok);
    // A reserve sized from the count would be gigabytes, so 64 KiB is far above anything the
    // refused decode could rightly allocate.
    EXPECT_LT(watch.largest(), 64u * 1024);
  }
}

// A node that may hold another of its own class.
class NestNode : public Node {
 public:
  ~NestNode() override {
    // Each level releases the one below it, so a chain built while decoding is freed from the top
    // down.
    if (inner_) inner_->release();
  }
  // The table has one element, tag 0, so each nesting step is tag 0 followed by a new NestNode's
  // encoding.
  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = {
        make_node_element<kElementNode>("inner", &NestNode::inner_, /*optional=*/true,
                                        /*excluded_from_checksum=*/false, &new_node<NestNode>),
    };
    return table;
  }
  std::string name() const override { return "nest"; }
  Node* inner_ = nullptr;
};

TEST_F(BinaryEncoderTest, RefusesNestingBeyondTheLimit) {
  // The stream is levels tags of 0, opening nested children, followed by levels + 1 end tags, one
  // for each child and one for the outer node.
  auto chain = [](int levels) {
    std::string payload;
    for (int i = 0; i < levels; ++i) payload += i32(0);
    for (int i = 0; i <= levels; ++i) payload += kEnd;
    return payload;
  };
  // The outer node is at depth 0, so the innermost of 64 levels is at depth 64 and passes, while
  // 65 exceeds kMaxDepth. 100000 shows that the refusal comes before the recursion exhausts the
  // stack.
  for (int levels : {BinaryEncoder::kMaxDepth, BinaryEncoder::kMaxDepth + 1, 100000}) {
    SCOPED_TRACE(levels);
    const std::string payload = chain(levels);
    Pickle pickle;
    ASSERT_TRUE(pickle.write_bytes(payload.data(), payload.size()));
    ScopedRef<NestNode> node(new NestNode());
    Pickle::Iterator iterator = nullptr;
    bool ok = false;
    {
      // Silences the logging at every severity, so the refusals at depths 65 and 100000 print
      // nothing.
      test_support::ScopedLogLevel silent(LOG_NUM_SEVERITIES);
      ok = BinaryEncoder::decode_node(node.get(), pickle, iterator);
    }
    EXPECT_EQ(ok, levels <= BinaryEncoder::kMaxDepth);
  }
}

// A sealed document with every element filled.
ScopedRef<WireTestDocument> filled_document(int32_t version = 1) {
  ScopedRef<WireTestDocument> document(new WireTestDocument(version));
  document->version_ = "1.8.0";
  document->build_ = 42;
  document->branch_ = "main";
  document->commit_ = "0123abcd";
  document->set_system_uuid("4c4c4544-0042-3510-8052-b4c04f4e3332");
  for (int32_t id = 1; id <= 3; ++id) document->metrics().push_back(new TestLeafNode(id, "metric"));
  auto* browser = new BrowserNode();
  browser->set_url("https://results.example/1");
  document->set_browser(browser);
  document->i64_ = -5;
  document->f_ = 0.75f;
  document->d_ = 0.1;
  document->counts_ = {{"a", 1}};  // one entry: a map's order is its own
  document->doubles_ = {1.5, -2.25};
  document->i32s_ = {7};
  document->i64s_ = {8, 9};
  document->seal();
  return document;
}

TEST_F(BinaryEncoderTest, WritesTheDocumentHeader) {
  ScopedRef<WireTestDocument> document = filled_document(6);
  const std::string bytes = document->binary();
  const std::string payload = payload_of(*document);
  // The header's three words are the payload size, the version (6) and the document type, which
  // this test document gives as 7.
  EXPECT_EQ(bytes, i32(static_cast<int32_t>(payload.size())) + i32(6) + i32(7) + payload);
  // The document's own elements come first: tag 0 is the type, tag 1 the version.
  EXPECT_EQ(payload.substr(0, 16), i32(0) + i32(7) + i32(1) + i32(6));
}

TEST_F(BinaryEncoderTest, ADocumentRoundTripsGenuine) {
  for (bool with_browser : {true, false}) {
    SCOPED_TRACE(with_browser);
    ScopedRef<WireTestDocument> document = filled_document();
    if (!with_browser) {
      document->set_browser(nullptr);
      // The document is sealed again after the browser is removed, so that the original's checksum
      // describes what is encoded.
      document->seal();
    }
    ScopedRef<WireTestDocument> copy(new WireTestDocument(0));
    ASSERT_TRUE(BinaryEncoder::decode(document->binary(), copy.get()));
    EXPECT_TRUE(copy->genuine());
    EXPECT_EQ(copy->checksum(), document->checksum());
    EXPECT_EQ(copy->json(), document->json());  // every element, reals to the last digit
    EXPECT_EQ(copy->browser() != nullptr, with_browser);
    EXPECT_EQ(copy->metrics().size(), 3u);
  }

  // A changed byte of content is read, but the document is not genuine.
  ScopedRef<WireTestDocument> document = filled_document();
  std::string bytes = document->binary();
  const size_t at = bytes.find("main");
  ASSERT_NE(at, std::string::npos);
  // Only one character of the branch string changes, so the stream stays well formed. The read
  // succeeds, but the recomputed checksum no longer matches the stored one.
  bytes[at] = 'M';
  ScopedRef<WireTestDocument> copy(new WireTestDocument());
  ASSERT_TRUE(BinaryEncoder::decode(bytes, copy.get()));
  EXPECT_FALSE(copy->genuine());
}

// Encoding and decoding agree on the versions that exist: a document of
// another version is not written, and bytes naming one, in the header or in
// the document's own version element, are not read (a document read with
// such an element could not be written again).
TEST_F(BinaryEncoderTest, AcceptsOnlyKnownVersionsAndWholeDocuments) {
  const std::string bytes = filled_document()->binary();
  for (int32_t version : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 255, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(version);
    const bool known = version == 1 || version == 5 || version == 6 || version == 7;
    const std::string refusal = "Binary document version " + std::to_string(version) + " is not supported";
    EXPECT_EQ(BinaryEncoder::accepts_version(version), known);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(filled_document(version)->binary().empty(), !known);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find(refusal) != std::string::npos, !known);

    // The version in the header (offset 4), then the document's own element
    // (tag 1, whose value follows tag 0, its value and the tag).
    for (size_t at : {size_t{4}, BinaryEncoder::kHeaderSize + 12}) {
      std::string named = bytes;
      named.replace(at, 4, i32(version));
      ScopedRef<WireTestDocument> copy(new WireTestDocument());
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(BinaryEncoder::decode(named, copy.get()), known) << "at " << at;
      EXPECT_EQ(::testing::internal::GetCapturedStderr().find(refusal) != std::string::npos, !known);
    }
  }

  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each case fails read_header, or leaves bytes after the document node, and both paths log "Not
  // a binary document: ".
  const Case cases[] = {
      {"empty", ""},
      {"header cut short", bytes.substr(0, 11)},
      {"payload cut short", bytes.substr(0, bytes.size() - 1)},
      {"a 16-byte header",
       i32(static_cast<int32_t>(bytes.size() - 12)) + i32(1) + i32(7) + i32(0) + bytes.substr(12)},
      {"an 8-byte header", i32(static_cast<int32_t>(bytes.size() - 8)) + bytes.substr(8)},
      {"bytes after the document node",
       i32(static_cast<int32_t>(bytes.size() - 12 + 4)) + bytes.substr(4) + kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRef<WireTestDocument> copy(new WireTestDocument());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(BinaryEncoder::decode(c.bytes, copy.get()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Not a binary document: "), std::string::npos);
  }
}

// Thousands of deterministic mutations of an encoded document: every
// truncation, every single bit flipped, huge and negative counts at every
// offset, and random bursts. Each gives a document or a clean failure; no
// allocation grows beyond a small multiple of the input, and a document that
// is accepted encodes again to bytes that decode to the same content.
TEST_F(BinaryEncoderTest, HostileBytesGiveADocumentOrACleanFailure) {
  const std::string original = filled_document()->binary();
  // A decode may allocate in proportion to the input, but never beyond four times the input plus 4
  // KiB, whatever count a mutation writes.
  const size_t limit = 4 * original.size() + 4096;
  testing::AllocationWatch watch;
  // Logs below FATAL are hidden, so the thousands of refusals stay quiet while an encode failure
  // would still show.
  test_support::ScopedLogLevel quiet(LOG_FATAL);
  int accepted = 0, refused = 0;

  auto attempt = [&](const std::string& bytes, const char* mutation, size_t where) {
    // The list grows with every leaf released, which would add its own allocations to the watch.
    destroyed_leaf_ids().clear();  // a test record that would grow otherwise
    watch.reset();
    ScopedRef<WireTestDocument> copy(new WireTestDocument());
    const bool ok = BinaryEncoder::decode(bytes, copy.get());
    // In a void lambda, ASSERT only returns from the lambda, so the failure is recorded and the
    // sweep goes on.
    ASSERT_LE(watch.largest(), limit) << mutation << " at " << where;
    if (!ok) {
      ++refused;
      return;
    }
    ++accepted;
    // Re-encoded, the document keeps what was read.
    ScopedRef<WireTestDocument> again(new WireTestDocument());
    // Encoding the accepted copy and decoding that again must give the same checksum text. This
    // shows that whatever a mutation left in the copy can still be written and read.
    ASSERT_TRUE(BinaryEncoder::decode(copy->binary(), again.get())) << mutation << " at " << where;
    ASSERT_EQ(again->checksum_text(), copy->checksum_text()) << mutation << " at " << where;
  };

  // The payload size word made to match, so that the reader runs into the
  // end of the payload instead of finding no whole document.
  auto with_size = [](std::string bytes) {
    // Without the matching size word, most truncations would stop at the header check. With it,
    // the node reader runs into the end of the payload.
    if (bytes.size() >= 12) bytes.replace(0, 4, i32(static_cast<int32_t>(bytes.size() - 12)));
    return bytes;
  };

  for (size_t length = 0; length < original.size(); ++length) {
    attempt(original.substr(0, length), "truncation", length);
    attempt(with_size(original.substr(0, length)), "truncation with its size", length);
  }
  for (size_t bit = 0; bit < original.size() * 8; ++bit) {
    std::string bytes = original;
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    attempt(bytes, "bit flip", bit);
  }
  // Each count replaces 4 bytes at every offset in the payload, so whichever word lands on a count
  // field meets the huge, negative or large values.
  for (int32_t count :
       {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -1, 1 << 28}) {
    for (size_t at = 12; at + 4 <= original.size(); ++at) {
      std::string bytes = original;
      bytes.replace(at, 4, i32(count));
      attempt(bytes, "count", at);
    }
  }
  // A fixed seed keeps the bursts the same on every run, so a failure's "at" index can be
  // reproduced.
  std::mt19937 random(8);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = original;
    const int writes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < writes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    attempt(with_size(bytes), "burst", static_cast<size_t>(round));
  }

  // The lower bounds show that the mutations reached both outcomes, so neither path went untested.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 1000);
  RecordProperty("accepted", accepted);
  RecordProperty("refused", refused);
}

}  // namespace
}  // namespace base
