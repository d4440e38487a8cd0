/*
 * Tests the template engine through render(): one table of templates against a root built by
 * make_root(), then unterminated tags, stray end tags and the nesting limit. A fixture loads an
 * archive of test partials once for the whole suite and checks partial inclusion, localized texts,
 * the size limit on partials and the partial errors. Each test owns its root through a unique_ptr,
 * so the whole value tree is deleted with it. Expected failures are compared by their message text
 * through error_text.
 */
#include "base/mustache/mustache.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "base/mustache/object.h"
#include "base/string_table.h"
#include "testing/error_text.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace mustache {
namespace {

// A new map that owns each value given to it; the caller owns the map, usually by handing it to
// another map_of, array_of or a unique_ptr.
HashMap* map_of(std::vector<std::pair<std::string, Object*>> entries) {
  auto* map = new HashMap();
  for (auto& [key, value] : entries) map->set(key, value);
  return map;
}

// A new array that owns its items and keeps them in the order given.
Array* array_of(std::vector<Object*> items) {
  auto* array = new Array();
  for (Object* item : items) array->push_back(item);
  return array;
}

// Raw pointers for the tables above: each value is deleted by the container it is stored in.
Object* str(const char* text) { return new Value<std::string>(text); }
Object* num(int value) { return new Value<int>(value); }

// The root of the rendering tables.
std::unique_ptr<HashMap> make_root() {
  // Each key serves a case. 'a.b', '{x' and '! remark' show that names are compared whole. Only
  // the second map in 'list' holds 'name', so for the other items the lookup falls through to the
  // root's 'world'. 'none' is an empty array.
  return std::unique_ptr<HashMap>(map_of({
      {"name", str("world")},
      {"n", num(3)},
      {"zero", num(0)},
      {"empty", str("")},
      {"real", new Value<double>(0.5)},
      {"html", str("<b>&amp;</b>")},
      {"a.b", str("dotted")},
      {"{x", str("brace")},
      {"! remark", str("remarked")},
      {"person", map_of({{"name", str("Ada")}, {"age", num(36)}})},
      {"list", array_of({map_of({{"x", str("one")}}), map_of({{"x", str("two")}, {"name", str("inner")}}),
                         map_of({{"x", str("three")}})})},
      {"scalars", array_of({num(1), str("s")})},
      {"nested", array_of({map_of({{"rows", array_of({map_of({{"v", num(1)}}), map_of({{"v", num(2)}})})}}),
                           map_of({{"rows", array_of({map_of({{"v", num(3)}})})}})})},
      {"none", new Array()},
  }));
}

TEST(MustacheTest, Renders) {
  // Some expectations follow from the tag rules. In '{{{x}}}' the tag ends at the first '}}', so
  // the name is '{x' and the last '}' is plain text. '{{#list[1x]}}' stops reading digits at 'x'
  // and gets item 1. '{{#list[99999999999999999999]}}' renders nothing.
  struct Case {
    std::string tmpl, expected;
  } cases[] = {
      // Text and variables.
      {"", ""},
      {"no tags\r\nat all", "no tags\r\nat all"},
      {"Hi {{ name }}, {{n}}!", "Hi world, 3!"},
      {"{{\tname\r\n}}", "world"},
      {"{{real}} {{zero}} [{{empty}}]", "0.5 0 []"},
      {"{{html}}", "<b>&amp;</b>"},  // never escaped
      {"[{{person}}{{list}}{{missing}}]", "[]"},
      {"{{a.b}}", "dotted"},
      {"{{! remark}}|{{! other}}", "remarked|"},
      {"{{{x}}}", "brace}"},
      {"{{}}", ""},
      {"line\n{{#n}}\nbody\n{{/n}}\n", "line\n\nbody\n\n"},
      // Sections over maps, arrays and scalars.
      {"{{#person}}{{name}} is {{age}}{{/person}}", "Ada is 36"},
      {"{{#list}}[{{x}} {{name}}]{{/list}}", "[one world][two inner][three world]"},
      {"{{#none}}never{{/none}}", ""},
      {"{{#zero}}zero{{/zero}}{{#empty}}empty{{/empty}}{{#real}}{{name}}{{/real}}", "zeroemptyworld"},
      {"{{#missing}}never{{/missing}}", ""},
      {"{{#scalars}}<{{name}}>{{/scalars}}", "<world><world>"},
      {"{{#nested}}({{#rows}}{{v}}{{/rows}}){{/nested}}", "(12)(3)"},
      {"{{#person}}{{#list}}{{name}}{{/list}}{{/person}}", "AdainnerAda"},
      {"{{#list}}{{x}}{{/anything}}!", "onetwothree!"},
      {"{{#person}}{{name}} never closed", "Ada never closed"},
      // Inverted sections.
      {"{{^zero}}no{{/zero}}{{^none}}no{{/none}}{{^missing}}yes{{/missing}}", "yes"},
      {"{{^person}}x{{/person}}{{#person}}{{^age}}x{{/age}}{{^height}}short{{/height}}{{/person}}", "short"},
      // Subscripts.
      {"{{#list[1]}}{{x}}{{/list}}", "two"},
      {"{{#list[ 0 ]}}{{x}}{{/list}}", "one"},
      {"{{#list[2]}}{{x}}{{/list}}", "three"},
      {"{{#list[3]}}{{x}}{{/list}}", ""},
      {"{{#list[-1]}}{{x}}{{/list}}", ""},
      {"{{#list[1x]}}{{x}}{{/list}}", "two"},
      {"{{#list[x]}}{{x}}{{/list}}", "one"},  // no digits read as 0
      {"{{#list[99999999999999999999]}}{{x}}{{/list}}", ""},
      {"{{#person[0]}}{{name}}{{/person}}", ""},
      {"{{#scalars[0]}}<{{name}}>{{/scalars}}", "<world>"},
      {"{{#list[]}}{{x}}{{/list}}", ""},  // '[]' is no subscript: the key 'list[]' is missing
  };
  std::unique_ptr<HashMap> root = make_root();
  for (const Case& c : cases) EXPECT_EQ(render(c.tmpl, root.get()), c.expected) << c.tmpl;
}

// Each template holds a '{{' with no '}}' after it. The last one shows that a single '}' does not
// end a tag, even inside a section.
TEST(MustacheTest, UnterminatedTagIsALengthError) {
  std::unique_ptr<HashMap> root = make_root();
  for (const char* tmpl : {"a {{b", "{{", "a {{", "{{#list}}{{x}"}) {
    EXPECT_THROW(render(tmpl, root.get()), std::length_error) << tmpl;
  }
}

// A '{{/x}}' with no open section is dropped from the output and logged at FATAL severity, but
// rendering goes on. The test finds that log line in the captured stderr.
TEST(MustacheTest, StrayEndTagIsReportedAndIgnored) {
  std::unique_ptr<HashMap> root = make_root();
  testing::internal::CaptureStderr();
  EXPECT_EQ(render("a{{/x}}b{{name}}", root.get()), "abworld");
  EXPECT_NE(testing::internal::GetCapturedStderr().find(":FATAL:mustache.cc("), std::string::npos);
}

// The text repeated `times` times; empty when `times` is 0.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Sections and inverted sections count toward the same depth. In the last template, '{{#a}}{{^b}}'
// repeated 128 times reaches 256, and '{{#c}}' makes 257.
TEST(MustacheTest, NestingDeeperThanTheLimitIsRefused) {
  const int kMax = kMaxNestingDepth;
  const std::string error =
      "Template nested too deeply: more than 256 sections and partials inside one another";
  std::unique_ptr<HashMap> root = make_root();
  // At the limit: every level renders.
  EXPECT_EQ(render(repeat("{{#person}}", kMax) + "{{name}}" + repeat("{{/person}}", kMax), root.get()),
            "Ada");
  // Nothing is found under 'missing', so each inverted section renders its body. The 256 sections
  // left open close at the end, and 'x' is written once.
  EXPECT_EQ(render(repeat("{{^missing}}", kMax) + "x", root.get()), "x");
  // Closed sections give their level back.
  EXPECT_EQ(render(repeat("{{#n}}.{{/n}}", 2 * kMax), root.get()), repeat(".", 2 * kMax));
  for (const std::string& tmpl : {repeat("{{#person}}", kMax + 1), repeat("{{^missing}}", kMax + 1),
                                  repeat("{{#a}}", 200000), repeat("{{#a}}{{^b}}", kMax / 2) + "{{#c}}"}) {
    EXPECT_EQ(test_support::error_text([&] { render(tmpl, root.get()); }), error) << tmpl.size();
  }
}

// A scalar root holds no names: the variable writes nothing, the section is skipped and the
// inverted section renders.
TEST(MustacheTest, RendersAgainstAnyRoot) {
  Value<int> scalar(7);
  EXPECT_EQ(render("[{{x}}]{{#x}}no{{/x}}{{^x}}yes{{/x}}", &scalar), "[]yes");
}

// Partials and localized texts come through the process-wide asset manager:
// the program's "tarvo.vlix" and a small archive of test partials under
// "t6/", a folder no other archive has.
class MustacheArchiveTest : public ::testing::Test {
 protected:
  // Runs once for the suite. dir_ keeps the temporary directory that holds the generated archive
  // until TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir();
    base::AssetManager& assets = base::AssetManager::instance();
    assets.load_archive("tarvo.vlix");
    test_support::FileList partials = {
        {"t6/row", "[{{x}}]"},
        {"t6/rows", "{{#list}}{{>t6/row}}{{/list}}"},
        {"t6/open", "{{#list}}{{x}}"},
        {"t6/stray", "x{{/person}}y"},
        {"t6/self", "a{{>t6/self}}"},
        {"t6/ping", "{{>t6/pong}}"},
        {"t6/pong", "{{#list}}{{>t6/ping}}{{/list}}"},
        {"t6/title", "<h1>{{$document_title_summary}}</h1>"},
        // Sections left open: 200 levels.
        {"t6/deep", repeat("{{#person}}", 200) + "{{name}}"},
        // 64 KiB, which t6/x0 includes 2^12 times: t6/x0 includes t6/x1
        // twice, and so on down to t6/x12.
        {"t6/big", std::string(size_t{64} << 10, 'b')},
        {"t6/x12", "{{>t6/big}}"},
    };
    // t6/x0 through t6/x11 each include the next one twice. So t6/x0 reaches t6/big 2^12 = 4096
    // times: 4096 × 64 KiB = 256 MiB, which parse must refuse as soon as the running total passes
    // 8 MiB.
    for (int i = 0; i < 12; ++i) {
      const std::string next = "{{>t6/x" + std::to_string(i + 1) + "}}";
      partials.emplace_back("t6/x" + std::to_string(i), next + next);
    }
    assets.load_archive(test_support::make_archive(*dir_, "partials.vlix", partials));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Sets the log threshold above FATAL, so the stray end tag in t6/stray logs nothing in these
  // tests.
  test_support::ScopedLogLevel quiet_{base::LOG_FATAL + 1};

  static test_support::TempDir* dir_;
};

test_support::TempDir* MustacheArchiveTest::dir_ = nullptr;

TEST_F(MustacheArchiveTest, RendersPartials) {
  const std::string title = "<h1>" + base::StringTable::instance().format("document_title_summary") + "</h1>";
  // Makes sure the key has a text, so the title case cannot pass on two empty strings.
  ASSERT_NE(title, "<h1></h1>");
  struct Case {
    std::string tmpl, expected;
  } cases[] = {
      {"{{#list}}{{>t6/row}}{{/list}}", "[one][two][three]"},
      {"<{{> t6/rows }}>", "<[one][two][three]>"},
      {"{{>/t6/row}}", "[]"},
      // A section the partial leaves open ends with the partial.
      {"{{#person}}{{>t6/open}} {{name}}{{/person}}!", "onetwothree Ada!"},
      // An end tag in a partial cannot close the including template's section.
      {"{{#person}}{{>t6/stray}}{{name}}{{/person}}!", "xyAda!"},
      // 55 sections, the partial and its 200 sections: 256 levels; the
      // partial's sections close with it.
      {repeat("{{#person}}", 55) + "{{>t6/deep}}{{/person}}" + repeat("{{>t6/deep}}", 3), "AdaAdaAdaAda"},
      // Localized texts.
      {"{{>t6/title}}", title},
      {"[{{$t6_no_such_key}}]", "[]"},
  };
  std::unique_ptr<HashMap> root = make_root();
  for (const Case& c : cases) EXPECT_EQ(render(c.tmpl, root.get()), c.expected) << c.tmpl;
}

TEST_F(MustacheArchiveTest, PartialsAddingUpToMoreThanTheLimitAreRefused) {
  // Ties the numbers below to the limit: 128 × 64 KiB is exactly 8 MiB.
  static_assert(kMaxPartialTextSize == 128 * (size_t{64} << 10));
  const std::string error = "Template too large: its partials add up to more than 8388608 bytes";
  std::unique_ptr<HashMap> root = make_root();
  // 128 copies of the 64 KiB partial come to exactly the limit and still render; a 129th goes over
  // it.
  EXPECT_EQ(render(repeat("{{>t6/big}}", 128), root.get()).size(), kMaxPartialTextSize);
  EXPECT_EQ(test_support::error_text([&] { render(repeat("{{>t6/big}}", 129), root.get()); }), error);
  // t6/x0 is refused by size, not by depth: its chain nests only 14 partials.
  EXPECT_EQ(test_support::error_text([&] { render("{{>t6/x0}}", root.get()); }), error);
}

// The ping case shows that a cycle through another partial is reported under the name that comes
// back, here t6/ping by way of t6/pong.
TEST_F(MustacheArchiveTest, PartialErrors) {
  std::unique_ptr<HashMap> root = make_root();
  struct Case {
    std::string tmpl, error;
  } cases[] = {
      {"a{{>t6/none}}", "Unable to find asset \"t6/none\""},
      {"{{>t6/self}}", "Partial \"t6/self\" includes itself"},
      {"{{>t6/ping}}", "Partial \"t6/ping\" includes itself"},
      // 56 sections, the partial and its 200 sections: 257 levels.
      {repeat("{{#person}}", 56) + "{{>t6/deep}}",
       "Template nested too deeply: more than 256 sections and partials inside one another"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test_support::error_text([&] { render(c.tmpl, root.get()); }), c.error) << c.tmpl;
}

}  // namespace
}  // namespace mustache
