/*
 * Checks JSONValue through parsed texts and the makers: the exact error text of each wrong-kind
 * call, missing members and items, sharing between containers and copies, the dump format and
 * jansson's parse errors. Reference counts are read from json_t directly to confirm sharing, and a
 * static jansson value shows a counter that copies leave alone.
 */
#include "base/json_value.h"

#include <jansson.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/error_text.h"

namespace base {
namespace {

using test_support::error_text;

TEST(JSONValueTest, TypedGettersRefuseOtherKinds) {
  // Each member is a different JSON kind, so every case below can pick a value of the wrong kind.
  JSONValue root = JSONValue::parse_text(R"({"s": "x", "i": 4294967297, "r": 3.0, "t": true, "n": null,
                                             "a": [1], "o": {}})");
  // An empty handle fails every kind check, including get_string, which accepts only strings and
  // null.
  const JSONValue empty;
  const JSONValue s = root.object_get("s"), i = root.object_get("i"), r = root.object_get("r"),
                  t = root.object_get("t"), n = root.object_get("n"), a = root.object_get("a"),
                  o = root.object_get("o");
  struct Case {
    const char* what;
    std::function<void()> fn;
    std::string error;
  } cases[] = {
      {"size of a string", [&] { (void)s.size(); }, "JSON value is not an array or an object"},
      {"size of an empty handle", [&] { (void)empty.size(); }, "JSON value is not an array or an object"},
      {"keys of an array", [&] { (void)a.keys(); }, "JSON value is not an object"},
      {"array_get of an object", [&] { (void)o.array_get(0); }, "JSON JSON value is not an array"},
      {"object_get of an array", [&] { (void)a.object_get("x"); }, "JSON JSON value is not an object"},
      {"object_get of an empty handle", [&] { (void)empty.object_get("x"); },
       "JSON JSON value is not an object"},
      {"get_string of an integer", [&] { (void)i.get_string(); }, "JSON value is not a string"},
      {"get_string of an empty handle", [&] { (void)empty.get_string(); }, "JSON value is not a string"},
      {"get_bool of null", [&] { (void)n.get_bool(); }, "JSON value is not a boolean"},
      {"get_int of a real", [&] { (void)r.get_int(); }, "JSON value is not an integer"},
      {"get_int64 of true", [&] { (void)t.get_int64(); }, "JSON value is not an integer"},
      {"get_float of null", [&] { (void)n.get_float(); }, "JSON value is not a number"},
      {"get_double of a string", [&] { (void)s.get_double(); }, "JSON value is not a number"},
      {"object_set on an array", [&] { JSONValue(a).object_set("k", s); }, "JSON value is not an object"},
      {"array_append to an object", [&] { (void)JSONValue(o).array_append(s); },
       "JSON value is not an array"},
      {"array_set on a string", [&] { (void)JSONValue(s).array_set(0, s); }, "JSON value is not an array"},
  };
  // The mutating cases work on temporaries like JSONValue(a) that share the same jansson values,
  // so the size checks below would see any change a failed call made.
  for (const Case& c : cases) EXPECT_EQ(error_text(c.fn), c.error) << c.what;
  // The failures left the values alone.
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(o.size(), 0u);
}

TEST(JSONValueTest, ReadsScalars) {
  JSONValue root = JSONValue::parse_text(
      R"({"big": 4294967297, "neg": -1, "three": 3, "half": 0.5, "s": "a\u00e9", "n": null, "f": false})");
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
  EXPECT_EQ(root.object_get("big").get_int(), 1);  // the low 32 bits
  EXPECT_EQ(root.object_get("big").get_int64(), 4294967297LL);
  EXPECT_EQ(root.object_get("neg").get_int(), -1);
  EXPECT_EQ(root.object_get("three").get_float(), 3.0f);
  EXPECT_EQ(root.object_get("half").get_double(), 0.5);
  EXPECT_EQ(root.object_get("s").get_string(), "a\xC3\xA9");
  EXPECT_EQ(root.object_get("n").get_string(), "");
  EXPECT_FALSE(root.object_get("f").get_bool());
  EXPECT_EQ(root.object_get("f").type(), JSONValue::kFalse);
  EXPECT_EQ(JSONValue().type(), -1);
}

TEST(JSONValueTest, MissingMembersAndItemsAreEmptyHandles) {
  JSONValue root = JSONValue::parse_text(R"({"list": [10, 20]})");
  JSONValue list = root.object_get("list");
  // A missing member, like an index past the end, is an empty handle rather than an error; only
  // using it as a container throws.
  EXPECT_TRUE(root.object_get("absent").empty());
  EXPECT_EQ(list.array_get(1).get_int(), 20);
  JSONValue past_end = list.array_get(2);
  EXPECT_TRUE(past_end.empty());
  EXPECT_EQ(error_text([&] { (void)past_end.size(); }), "JSON value is not an array or an object");
}

TEST(JSONValueTest, ValuesTakenOutAreSharedWithTheContainer) {
  JSONValue root = JSONValue::parse_text(R"({"inner": {"a": 1}})");
  JSONValue inner = root.object_get("inner");
  // inner shares root's member, so the new member is seen through root.
  inner.object_set("b", JSONValue::make_integer(2));
  EXPECT_EQ(root.object_get("inner").size(), 2u);

  JSONValue copy = inner;  // a copy shares too
  copy.object_set("c", JSONValue::make_integer(3));
  EXPECT_EQ(inner.size(), 3u);
  // Three references: root's object, inner and copy each hold one.
  EXPECT_EQ(inner.get()->refcount, 3u);  // root's member, inner, copy
}

TEST(JSONValueTest, Makers) {
  EXPECT_EQ(JSONValue::make_integer(-7).get_int64(), -7);
  EXPECT_EQ(JSONValue::make_real(2.5).get_double(), 2.5);
  EXPECT_TRUE(JSONValue::make_real(NAN).empty());
  EXPECT_TRUE(JSONValue::make_real(INFINITY).empty());
  EXPECT_EQ(JSONValue::make_string("x y").get_string(), "x y");
  // Bytes that are not valid UTF-8 give an empty handle.
  EXPECT_TRUE(JSONValue::make_string("\xC3(").empty());
  // A string with a NUL inside reads up to the NUL.
  EXPECT_EQ(JSONValue::make_string(std::string("ab\0cd", 5)).get_string(), "ab");
}

TEST(JSONValueTest, BuildsAndDumpsInInsertionOrder) {
  JSONValue root = JSONValue::make_object();
  root.object_set("zeta", JSONValue::make_string("last"));
  root.object_set("alpha", JSONValue::make_integer(1));
  JSONValue list = JSONValue::make_array();
  EXPECT_EQ(list.array_append(JSONValue::make_real(0.5)), 0);
  // An empty handle is refused with -1, as is index 1 of a one-item array below.
  EXPECT_EQ(list.array_append(JSONValue()), -1);
  EXPECT_EQ(list.array_set(0, JSONValue::make_integer(9)), 0);
  EXPECT_EQ(list.array_set(1, JSONValue::make_integer(9)), -1);
  root.object_set("list", list);
  // keys() below lists only three members, so the refused member was not stored.
  root.object_set("refused", JSONValue());  // not reported, not stored
  EXPECT_EQ(root.keys(), (std::vector<std::string>{"zeta", "alpha", "list"}));
  // The 0.5 was replaced by 9, so the list dumps as a single 9.
  EXPECT_EQ(root.dump(), "{\n  \"zeta\": \"last\",\n  \"alpha\": 1,\n  \"list\": [\n    9\n  ]\n}");
}

TEST(JSONValueTest, DumpKeepsTheOrderOfParsedText) {
  const std::string text = "{\n  \"b\": 1,\n  \"a\": [],\n  \"c\": {}\n}";
  JSONValue root = JSONValue::parse_text(text);
  EXPECT_EQ(root.keys(), (std::vector<std::string>{"b", "a", "c"}));
  // Parsing keeps the text's member order, so a dump with the same indentation gives back the
  // exact text.
  EXPECT_EQ(root.dump(), text);
}

TEST(JSONValueTest, DumpOfAScalarOrAnEmptyHandleIsEmpty) {
  EXPECT_EQ(JSONValue().dump(), "");
  EXPECT_EQ(JSONValue::make_integer(5).dump(), "");
  EXPECT_EQ(JSONValue::make_string("x").dump(), "");
}

TEST(JSONValueTest, ParseErrors) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"5", "json_loads() error: '[' or '{' expected near '5'"},
      {"", "json_loads() error: '[' or '{' expected near end of file"},
      {"{\"a\": 1", "json_loads() error: '}' expected near end of file"},
      {"[1] x", "json_loads() error: end of file expected near 'x'"},
      {"[\"\\u0000\"]",
       "json_loads() error: \\u0000 is not allowed without JSON_ALLOW_NUL near '\"\\u0000\"'"},
      {"[\"\xFF\"]", "json_loads() error: unable to decode byte 0xff near '\"'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_text([&] { JSONValue::parse_text(c.text); }), c.error) << c.text;
  // A null pointer with length 0 parses as empty text rather than being read.
  EXPECT_EQ(error_text([] { JSONValue::parse_bytes(nullptr, 0); }),
            "json_loads() error: '[' or '{' expected near end of file");
  // Duplicate keys: the last one wins.
  EXPECT_EQ(JSONValue::parse_text(R"({"k": 1, "k": 2})").object_get("k").get_int(), 2);
}

TEST(JSONValueTest, StaticValuesAreNotCounted) {
  // json_null() is a static value whose refcount is (size_t)-1; share, the copy and their
  // destruction leave it unchanged.
  JSONValue shared = JSONValue::share(json_null());
  JSONValue copy = shared;
  EXPECT_EQ(copy.get_string(), "");
  EXPECT_EQ(json_null()->refcount, static_cast<size_t>(-1));
}

}  // namespace
}  // namespace base
