/*
 * Tests of JSONEncoder over TestNode trees: each test builds or parses a node, encodes it with
 * encode_node and dump, or decodes it with the lenient decode_node or the strict
 * decode_node_strict, then checks fields, checksum text or whole encoded texts. Leaf destruction
 * is recorded in the shared list destroyed_leaf_ids, which SetUp empties so a test sees only the
 * releases it causes. The helpers filled, encode and decode are shared by most tests; the last
 * test goes through the Document entry JSONEncoder::decode and its ERROR records.
 */
#include "base/document/json_encoder.h"

#include <jansson.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/document/test_nodes.h"

namespace base {
namespace {

using testing::destroyed_leaf_ids;
using testing::TestLeafNode;
using testing::TestNode;

class JSONEncoderTest : public ::testing::Test {
 protected:
  // The list of destroyed leaf ids outlives each test, so it must start empty here or releases
  // from an earlier test would be counted.
  void SetUp() override { destroyed_leaf_ids().clear(); }

  // Every element kind gets a value chosen to show something: the string needs UTF-8 and escaping,
  // "b" is inserted before "a" to show maps are written in key order, and spare_ and i64s_ are
  // left as a new node has them.
  static ScopedRef<TestNode> filled() {
    ScopedRef<TestNode> node(new TestNode());
    node->i32_ = -7;
    node->i64_ = 1000000000000;
    node->f_ = 1.5f;
    node->d_ = 0.1;
    node->s_ = "\xC3\xA9/\"";
    node->counts_ = {{"x", 1}};
    node->doubles_ = {1e20, 10000000.0};
    node->i32s_ = {4, -5};
    node->children_ = {new TestLeafNode(7, "p")};
    node->named_ = {{"b", new TestLeafNode(9, "r")}, {"a", new TestLeafNode(10, "s")}};
    node->child_ = new TestLeafNode(11, "t");
    node->note_ = "n";
    return node;
  }

  // The whole text is compared in tests, so indentation and member order are part of what they
  // check.
  static std::string encode(const Node& node) { return JSONEncoder::encode_node(node).dump(); }

  // A node decoded from `text` (which must parse), and the decoder's result.
  static ScopedRef<TestNode> decode(const std::string& text, bool* ok = nullptr) {
    ScopedRef<TestNode> node(new TestNode());
    // parse_text must succeed; a fresh TestNode means elements the decoder skips keep a new node's
    // values.
    bool result = JSONEncoder::decode_node(node.get(), JSONValue::parse_text(text));
    if (ok) *ok = result;
    return node;
  }
};

TEST_F(JSONEncoderTest, EncodesEveryKindInTableOrder) {
  // 0.1 is written as 0.10000000000000001 so the text reads back to the same double, "named" lists
  // "a" before "b", "i64s" is an empty array and "spare" has no member because no child is held.
  EXPECT_EQ(encode(*filled()),
            R"({
  "i32": -7,
  "i64": 1000000000000,
  "f": 1.5,
  "d": 0.10000000000000001,
  "s": "é/\"",
  "counts": {
    "x": 1
  },
  "doubles": [
    1e20,
    10000000.0
  ],
  "i32s": [
    4,
    -5
  ],
  "i64s": [],
  "children": [
    {
      "id": 7,
      "value": "p"
    }
  ],
  "named": {
    "a": {
      "id": 10,
      "value": "s"
    },
    "b": {
      "id": 9,
      "value": "r"
    }
  },
  "child": {
    "id": 11,
    "value": "t"
  },
  "note": "n"
})");
}

TEST_F(JSONEncoderTest, RoundTripKeepsEveryFieldAndTheChecksumText) {
  ScopedRef<TestNode> original = filled();
  // Limits of each integer kind, a float whose double form is not 0.1, and a spare child so the
  // optional member is written and read.
  original->i64s_ = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  original->i32_ = std::numeric_limits<int32_t>::min();
  original->f_ = 0.1f;
  original->spare_ = new TestLeafNode(12, "u");

  bool ok = false;
  ScopedRef<TestNode> copy = decode(encode(*original), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(copy->checksum_text(), original->checksum_text());
  EXPECT_EQ(copy->f_, original->f_);
  EXPECT_EQ(copy->d_, original->d_);
  EXPECT_EQ(copy->counts_, original->counts_);
  EXPECT_EQ(copy->doubles_, original->doubles_);
  EXPECT_EQ(copy->note_, "n");
  // Equal encodings cover every element, children included, not just the fields checked above.
  EXPECT_EQ(encode(*copy), encode(*original));
}

TEST_F(JSONEncoderTest, NonFiniteRealsAreWrittenAsNullAndReadAsZero) {
  ScopedRef<TestNode> node = filled();
  node->f_ = std::numeric_limits<float>::infinity();
  node->d_ = std::nan("");
  // NaN and negative infinity sit between finite items to show that null is appended in place, not
  // skipped.
  node->doubles_ = {1.0, std::nan(""), -std::numeric_limits<double>::infinity(), 2.0};
  std::string text = encode(*node);
  EXPECT_NE(text.find("\"f\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"d\": null"), std::string::npos) << text;

  bool ok = false;
  ScopedRef<TestNode> copy = decode(text, &ok);
  ASSERT_TRUE(ok) << "a document with a non-finite value loads again";
  EXPECT_EQ(copy->f_, 0.0f);
  EXPECT_EQ(copy->d_, 0.0);
  // Lenient reading takes null as 0, so both non-finite items become 0.0 at indexes 1 and 2.
  EXPECT_EQ(copy->doubles_, (std::vector<double>{1.0, 0.0, 0.0, 2.0})) << "the items keep their places";
}

TEST_F(JSONEncoderTest, TextsAreMadeValidNeverDropped) {
  ScopedRef<TestNode> node = filled();
  node->s_ = "ok\xFF";
  node->counts_ = {{"k\xC0", 2}};
  node->named_.emplace("\xFE", new TestLeafNode(13, "bad\x80"));
  // Eight bytes with a zero at index 3; json_text cuts at c_str, so only "cut" is written.
  node->note_ = std::string("cut\0here", 8);

  bool ok = false;
  ScopedRef<TestNode> copy = decode(encode(*node), &ok);
  ASSERT_TRUE(ok);
  // The lone 0xFF byte is replaced by U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(copy->s_, "ok\xEF\xBF\xBD");
  EXPECT_EQ(copy->counts_, (StringIntMap{{"k\xEF\xBF\xBD", 2}}));
  ASSERT_EQ(copy->named_.count("\xEF\xBF\xBD"), 1u);
  EXPECT_EQ(static_cast<TestLeafNode*>(copy->named_["\xEF\xBF\xBD"])->value_, "bad\xEF\xBF\xBD");
  EXPECT_EQ(copy->note_, "cut") << "a text ends at its first zero byte";
}

TEST_F(JSONEncoderTest, MissingRequiredMemberFailsAndStopsThere) {
  JSONValue value = JSONValue::parse_text(R"({"i32": 5, "s": "x", "f": 2.5})");
  ScopedRef<TestNode> node(new TestNode());
  node->s_ = "kept";
  // Elements are read in table order: "i32" is filled, then "i64" is missing and decoding returns
  // before "f" and "s" are reached.
  EXPECT_FALSE(JSONEncoder::decode_node(node.get(), value)) << "\"i64\" is missing";
  EXPECT_EQ(node->i32_, 5) << "elements before the gap are filled";
  // The JSON holds 2.5 for "f", yet 0 remains because the walk stopped before it.
  EXPECT_EQ(node->f_, 0.0f) << "elements after it keep their values";
  EXPECT_EQ(node->s_, "kept");

  ScopedRef<TestNode> empty(new TestNode());
  // With no object there is no member for the first required element, so decoding fails at once.
  EXPECT_FALSE(JSONEncoder::decode_node(empty.get(), JSONValue::parse_text("[]")))
      << "an array has no members";
}

TEST_F(JSONEncoderTest, OptionalNodeAbsentNullOrPresent) {
  JSONValue value = JSONEncoder::encode_node(*filled());
  ASSERT_EQ(json_object_get(value.get(), "spare"), nullptr) << "no member without a child";

  bool ok = false;
  ScopedRef<TestNode> absent = decode(value.dump(), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(absent->spare_, nullptr);

  // A null member is present, so decode_child makes a child; its lenient decode fails on the null,
  // but in lenient mode the child is still kept.
  json_object_set_new(value.get(), "spare", json_null());
  ScopedRef<TestNode> null_member = decode(value.dump(), &ok);
  EXPECT_TRUE(ok) << "a child's own missing members do not fail the parent";
  ASSERT_NE(null_member->spare_, nullptr) << "null is a present member: an empty child is made";
  EXPECT_EQ(static_cast<TestLeafNode*>(null_member->spare_)->id_, 0);

  json_object_set_new(value.get(), "spare", json_pack("{s:i, s:s}", "id", 4, "value", "v"));
  ScopedRef<TestNode> present = decode(value.dump(), &ok);
  EXPECT_TRUE(ok);
  // A leaf's checksum text is its id followed by its value: 4 and "v".
  EXPECT_EQ(present->spare_->checksum_text(), "4v");
}

TEST_F(JSONEncoderTest, SurplusAndReorderedMembersChangeNothing) {
  ScopedRef<TestNode> original = filled();
  JSONValue forward = JSONEncoder::encode_node(*original);
  // The same members in reverse order, with surplus ones in between.
  JSONValue reversed = JSONValue::make_object();
  // Each real key is preceded by a surplus one, and all come in reverse table order; lookup is by
  // name, so neither changes the result.
  std::vector<std::string> keys = forward.keys();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    reversed.object_set("surplus_" + *it, JSONValue::make_integer(1));
    reversed.object_set(*it, forward.object_get(*it));
  }
  ScopedRef<TestNode> copy(new TestNode());
  ASSERT_TRUE(JSONEncoder::decode_node(copy.get(), reversed));
  EXPECT_EQ(encode(*copy), encode(*original));
}

TEST_F(JSONEncoderTest, MistypedMembersReadAsZeroEmptyOrUnchanged) {
  ScopedRef<TestNode> node(new TestNode());
  node->s_ = "kept";
  node->counts_ = {{"a", 9}};
  node->doubles_ = {7.0};
  JSONValue value = JSONEncoder::encode_node(*node);
  auto set = [&](const char* key, const char* json) {
    json_error_t error;
    json_object_set_new(value.get(), key, json_loads(json, JSON_DECODE_ANY, &error));
  };
  set("i32", "4294967297");  // low 32 bits: 1
  set("i64", "\"12\"");
  set("f", "5");  // an integer is not a real
  set("d", "5.0");
  set("s", "5");
  set("counts", R"({"a": 1, "b": "x", "c": 3})");
  set("doubles", "[1, 2.5, null]");
  set("i32s", "[1.0, 2, -4294967297]");
  set("i64s", "{}");
  set("children", "{}");
  set("named", "[]");
  set("child", "5");

  ScopedRef<TestNode> copy(new TestNode());
  copy->s_ = "kept";
  copy->counts_ = {{"a", 9}};
  // Four items before decoding show the vector is resized to the array's three items, not merged.
  copy->doubles_ = {7.0, 8.0, 9.0, 10.0};
  copy->i64s_ = {3};
  ASSERT_TRUE(JSONEncoder::decode_node(copy.get(), value));
  EXPECT_EQ(copy->i32_, 1);
  EXPECT_EQ(copy->i64_, 0);
  EXPECT_EQ(copy->f_, 0.0f);
  EXPECT_EQ(copy->d_, 5.0);
  EXPECT_EQ(copy->s_, "kept");
  // emplace leaves "a" at 9, "b" becomes 0 as a non-integer, "c" is added.
  EXPECT_EQ(copy->counts_, (StringIntMap{{"a", 9}, {"b", 0}, {"c", 3}})) << "held keys are not overwritten";
  EXPECT_EQ(copy->doubles_, (std::vector<double>{0.0, 2.5, 0.0}));
  EXPECT_EQ(copy->i32s_, (std::vector<int32_t>{0, 2, -1}));
  EXPECT_TRUE(copy->i64s_.empty());
  EXPECT_TRUE(copy->children_.empty());
  EXPECT_TRUE(copy->named_.empty());
  ASSERT_NE(copy->child_, nullptr);
  // A child is made even for the integer 5; its members are missing, so the leaf keeps id 0 and an
  // empty value.
  EXPECT_EQ(copy->child_->checksum_text(), "0");
}

TEST_F(JSONEncoderTest, FloatsBeyondTheirRangeBecomeInfinite) {
  ScopedRef<TestNode> node = filled();
  JSONValue value = JSONEncoder::encode_node(*node);
  // -1e300 is below the lowest float, so to_float gives negative infinity and lenient mode keeps
  // it.
  json_object_set_new(value.get(), "f", json_real(-1e300));
  ASSERT_TRUE(JSONEncoder::decode_node(node.get(), value));
  EXPECT_EQ(node->f_, -std::numeric_limits<float>::infinity());
}

TEST_F(JSONEncoderTest, DecodedChildrenJoinOrReplaceAndAreReleasedOnce) {
  ScopedRef<TestNode> source(new TestNode());
  source->children_ = {new TestLeafNode(3), new TestLeafNode(4)};
  source->named_ = {{"k", new TestLeafNode(5)}};
  source->child_ = new TestLeafNode(6);
  JSONValue value = JSONEncoder::encode_node(*source);
  // value is a separate JSON tree, so the source can go, and clearing the list leaves only the
  // target's releases to count.
  source.reset();
  destroyed_leaf_ids().clear();

  ScopedRef<TestNode> target(new TestNode());
  target->children_ = {new TestLeafNode(1)};
  target->named_ = {{"k", new TestLeafNode(2)}, {"other", new TestLeafNode(20)}};
  target->child_ = new TestLeafNode(21);
  ASSERT_TRUE(JSONEncoder::decode_node(target.get(), value));
  // The old leaf under "k" and the old single child are released when replaced; leaf 1 and "other"
  // are kept.
  EXPECT_EQ(destroyed_leaf_ids(), (std::vector<int32_t>{2, 21})) << "replaced children are released";
  ASSERT_EQ(target->children_.size(), 3u) << "decoded children are appended";
  EXPECT_EQ(target->checksum_text(),
            "00"
            "1"
            "3"
            "4"
            "k5"
            "other20"
            "6");

  destroyed_leaf_ids().clear();
  target.reset();
  std::vector<int32_t> ids = destroyed_leaf_ids();
  // Destruction order is not checked, only that each remaining leaf is released once.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 4, 5, 6, 20}));
}

TEST_F(JSONEncoderTest, DocumentTypeOfAText) {
  struct Case {
    const char* text;
    int32_t type;
  } cases[] = {
      {R"({"document_type": 1})", 1}, {R"({"document_type": "1"})", 0},  {R"({"document_type": 1.0})", 0},
      {R"({"other": 1})", -1},        {R"([{"document_type": 1}])", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JSONEncoder::document_type(JSONValue::parse_text(c.text)), c.type) << c.text;
  // A default JSONValue holds no object, so the result is -1.
  EXPECT_EQ(JSONEncoder::document_type(JSONValue()), -1);
}

TEST_F(JSONEncoderTest, StrictDecodingRefusesWhatDoesNotFitAndNamesIt) {
  const JSONValue original = JSONEncoder::encode_node(*filled());
  struct Case {
    const char* key;
    const char* json;     // the member's new value; null removes it
    const char* failure;  // null: decodes
  };
  const Case cases[] = {
      {"i32", "2147483647", nullptr},
      {"i32", "-2147483648", nullptr},
      {"i32", "2147483648", "i32: not a 32-bit integer"},
      {"i32", "5.0", "i32: not a 32-bit integer"},
      {"i64", "\"12\"", "i64: not an integer"},
      {"f", "5", nullptr},  // an integer is a number
      {"f", "null", nullptr},
      {"f", "1e300", "f: beyond the range of a float"},
      {"d", "true", "d: not a number"},
      {"s", "5", "s: not a string"},
      {"counts", R"({"a": 1, "b": "x"})", "counts.b: not a 32-bit integer"},
      {"counts", "[]", "counts: not an object"},
      {"doubles", "[1, 2.5, null]", nullptr},
      {"doubles", "[1, \"2\"]", "doubles[1]: not a number"},
      {"i32s", "[1, -4294967297]", "i32s[1]: not a 32-bit integer"},
      {"i64s", "{}", "i64s: not an array"},
      {"children", R"([{"id": 1, "value": "a"}, 7])", "children[1]: not an object"},
      {"children", R"([{"id": 1, "value": "a"}, {"id": 2}])", "children[1].value: missing"},
      {"named", R"({"k": {"id": "1", "value": ""}})", "named.k.id: not a 32-bit integer"},
      {"child", "null", "child: not an object"},
      {"child", R"({"id": 1, "value": 2})", "child.value: not a string"},
      {"spare", nullptr, nullptr},
      {"note", nullptr, "note: missing"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy so one edit never leaks into the next.
    JSONValue value = JSONValue::parse_text(original.dump());
    if (c.json) {
      json_error_t error;
      json_object_set_new(value.get(), c.key, json_loads(c.json, JSON_DECODE_ANY, &error));
    } else {
      json_object_del(value.get(), c.key);
    }
    ScopedRef<TestNode> node(new TestNode());
    std::string failure;
    const bool ok = JSONEncoder::decode_node_strict(node.get(), value, &failure);
    EXPECT_EQ(ok, c.failure == nullptr) << c.key << " = " << (c.json ? c.json : "(none)") << ": " << failure;
    EXPECT_EQ(failure, c.failure ? c.failure : "") << c.key;
  }

  // What strict decoding accepts, it reads as the lenient decoder does.
  ScopedRef<TestNode> strict(new TestNode()), lenient(new TestNode());
  ASSERT_TRUE(JSONEncoder::decode_node_strict(strict.get(), original, nullptr));
  ASSERT_TRUE(JSONEncoder::decode_node(lenient.get(), original));
  // On input strict decoding accepts, both modes fill the node the same way.
  EXPECT_EQ(encode(*strict), encode(*lenient));
}

TEST_F(JSONEncoderTest, DocumentDecodeEntryParsesDecodesAndVerifies) {
  ScopedRef<testing::TestDocument> original(new testing::TestDocument());
  original->seal();
  const std::string text = original->json();
  auto decode_document = [](const std::string& json, std::string* log) {
    ScopedRef<testing::TestDocument> document(new testing::TestDocument());
    ::testing::internal::CaptureStderr();
    const bool ok = JSONEncoder::decode(json, document.get());
    *log = ::testing::internal::GetCapturedStderr();
    // The document is returned only on success, so a failed decode yields null.
    return ok ? std::move(document) : nullptr;
  };
  std::string log;
  ScopedRef<testing::TestDocument> copy = decode_document(text, &log);
  ASSERT_NE(copy, nullptr) << log;
  EXPECT_TRUE(copy->genuine());
  EXPECT_EQ(log, "");

  // The encoded text has no trailing newline, so dropping the last character removes the closing
  // brace and parsing fails.
  EXPECT_EQ(decode_document(text.substr(0, text.size() - 1), &log), nullptr);
  EXPECT_NE(log.find(":ERROR:json_encoder.cc("), std::string::npos) << log;
  EXPECT_NE(log.find(")] json_loads(): "), std::string::npos) << log;

  JSONValue value = JSONValue::parse_text(text);
  json_object_set_new(value.get(), "build", json_string("42"));
  EXPECT_EQ(decode_document(value.dump(), &log), nullptr);
  // The string "42" under "build" fails strict decoding as a non-integer, and the record names it.
  EXPECT_NE(log.find(")] JSONEncoder::decode(): build: not a 32-bit integer\r\n"), std::string::npos) << log;

  json_object_set_new(value.get(), "build", json_integer(43));
  copy = decode_document(value.dump(), &log);
  ASSERT_NE(copy, nullptr) << log;
  // An integer that fits decodes, but verify runs afterwards, so genuine reports false for the
  // altered build.
  EXPECT_FALSE(copy->genuine()) << "content that the checksum does not cover";
}

}  // namespace
}  // namespace base
