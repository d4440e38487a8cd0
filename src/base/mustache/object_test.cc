/*
 * Tests the value tree directly. Scalars render as a default stream writes them, and containers
 * render nothing but list their contents in debug_string. Maps and arrays delete the values they
 * own.
 */
#include "base/mustache/object.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace mustache {
namespace {

// The text that render writes for the object, collected from a string stream.
std::string rendered(Object& object) {
  std::ostringstream out;
  object.render(out);
  return out.str();
}

// Counts its own destructions, to prove ownership.
class Counted : public detail::Value {
 public:
  // Counts its destructions in an int owned by the test, which proves who deletes it and when.
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  std::string debug_string() override { return "counted"; }

 private:
  int* deaths_;
};

// The default stream precision is six significant digits: 0.1 + 0.2 prints 0.3, 98.76543 prints
// 98.7654 and 1234567 prints 1.23457e+06.
TEST(TemplateValueTest, ScalarsRenderAsADefaultStream) {
  struct Case {
    Object* value;
    const char* text;
  } cases[] = {
      {new Value<int>(-42), "-42"},
      {new Value<long long>(10000000000LL), "10000000000"},
      {new Value<double>(100.0), "100"},
      {new Value<double>(0.1 + 0.2), "0.3"},
      {new Value<double>(0.5), "0.5"},
      {new Value<double>(98.76543), "98.7654"},
      {new Value<double>(1234567.0), "1.23457e+06"},
      {new Value<double>(0.00001), "1e-05"},
      {new Value<float>(0.95f), "0.95"},
      {new Value<std::string>("<a & b>"), "<a & b>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rendered(*c.value), c.text);
    EXPECT_EQ(c.value->debug_string(), c.text);
    EXPECT_EQ(c.value->kind, Object::kValue);
    delete c.value;
  }
}

TEST(TemplateValueTest, ContainersRenderNothingAndDebugInKeyOrder) {
  HashMap map;
  map.set("b", new Value<int>(2));
  map.set("a", new Value<int>(1));
  EXPECT_EQ(rendered(map), "");
  // Keys come out in byte order whatever order they were set in, and each entry ends with a comma.
  EXPECT_EQ(map.debug_string(), "{\"a\": 1,\"b\": 2,}");
  EXPECT_EQ(HashMap().debug_string(), "{}");
  EXPECT_EQ(map.get("missing"), nullptr);

  Array array;
  EXPECT_EQ(array.debug_string(), "[]");
  array.push_back(new Value<std::string>("x"));
  array.push_back(new Value<int>(3));
  EXPECT_EQ(rendered(array), "");
  EXPECT_EQ(array.debug_string(), "[x,3]");
  EXPECT_EQ(array.size(), 2u);
  EXPECT_EQ(array.kind, Object::kArray);
  EXPECT_EQ(map.kind, Object::kHashMap);
}

TEST(TemplateValueTest, ContainersOwnTheirValues) {
  int deaths = 0;
  {
    HashMap map;
    map.set("k", new Counted(&deaths));
    map.set("k", new Counted(&deaths));  // replaces and deletes the first
    EXPECT_EQ(deaths, 1);
    // Storing the value already there keeps it: nothing is deleted.
    Object* stored = map.get("k");
    map.set("k", stored);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(map.get("k"), stored);
    EXPECT_EQ(map.debug_string(), "{\"k\": counted,}");
    auto* inner = new Array;
    inner->push_back(new Counted(&deaths));
    map.set("list", inner);
  }
  // Three deaths: the first value, replaced at set, then at the end of the scope the second value
  // and the Counted inside the array, which the map deletes along with the array.
  EXPECT_EQ(deaths, 3);
}

}  // namespace
}  // namespace mustache
