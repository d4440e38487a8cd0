/*
 * Checks a BenchmarkDocument's contract from outside: the build identity and JSON defaults of a
 * new document, metric lookups, scores taken from the first section, graph widths, the stored
 * forms, file loading and binary header versions. The two stored forms, JSON text and binary, are
 * checked to give the same content back. The checksum is checked to hold through recomputed
 * widths, and an edited document is checked to stay not genuine when saved again. The helpers edit
 * a parsed copy of a document's JSON through jansson and capture what a call writes to stderr. The
 * refusal tests check the one log record each refusal writes there.
 */
#include "tarvo/document/benchmark_document.h"

#include <errno.h>
#include <jansson.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/json_value.h"
#include "base/string_table.h"
#include "tarvo/build_info.h"
#include "tarvo/document/sample_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using Doc = base::ScopedRef<BenchmarkDocument>;

// Runs fn inside gtest's stderr capture and returns what it wrote; the refusal tests look for
// their log records in this text, so the call under test must happen inside fn.
std::string stderr_of(const std::function<void()>& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  return ::testing::internal::GetCapturedStderr();
}

// The JSON text after `change` has edited its parsed form.
std::string edited(const std::string& text, const std::function<void(json_t*)>& change) {
  base::JSONValue root = base::JSONValue::parse_text(text);
  // change edits the tree in place through the pointer it is lent, and dump() then encodes
  // whatever the tree holds after the edit.
  change(root.get());
  return root.dump();
}

// Section 0, workload 0 of a parsed document; the pointer is borrowed from root, so it is only
// usable while the tree it came from lives.
json_t* first_workload(json_t* root) {
  json_t* section = json_array_get(json_object_get(root, "sections"), 0);
  return json_array_get(json_object_get(section, "workloads"), 0);
}

// Uses at() on both levels, so a wrong index throws std::out_of_range and fails the test instead
// of reading past the vectors.
WorkloadNode* workload_at(BenchmarkDocument& document, size_t section, size_t index) {
  return static_cast<WorkloadNode*>(
      static_cast<SectionNode*>(document.sections().at(section))->workloads().at(index));
}

class BenchmarkDocumentTest : public ::testing::Test {
 protected:
  // Loaded once for the whole suite, before any test, because the description checked below is
  // formatted from the string table.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
};

TEST_F(BenchmarkDocumentTest, NewDocumentHasThisBuildsIdentityAndDefaults) {
  const BuildInfo& build = BuildInfo::instance();
  EXPECT_EQ(build.major, 1);
  EXPECT_EQ(build.minor, 8);
  EXPECT_EQ(build.patch, 0);
  EXPECT_EQ(build.version, "1.8.0");
  // The same object on every call, so every document reads one build identity.
  EXPECT_EQ(&build, &BuildInfo::instance());

  Doc document(new BenchmarkDocument());
  // The checksum checked below exists only after this call: encoding is what seals a new document.
  const std::string text = document->json();
  EXPECT_TRUE(document->genuine());
  EXPECT_TRUE(std::regex_match(document->checksum_value(), std::regex("[0-9a-f]{40}")))
      << "a new document is sealed when first encoded";
  base::JSONValue root = base::JSONValue::parse_text(text);
  // The key list is compared in order, so the encoder's member order is part of the JSON form.
  EXPECT_EQ(root.keys(),
            (std::vector<std::string>{"document_type", "document_version", "checksum",     "version",
                                      "build",         "branch",           "commit",       "uuid",
                                      "system_uuid",   "metrics",          "platform",     "date",
                                      "clock",         "runtime",          "score",        "f32_score",
                                      "f16_score",     "i8_score",         "framework_id", "framework_name",
                                      "backend_id",    "backend_name",     "device_id",    "device_name",
                                      "sections"}));
  // Only members with fixed values for a new document; checksum, uuid and platform are only
  // required to exist by the key list above.
  const std::string expected_members =
      R"({"document_type": 1, "document_version": 1, "version": "Orvalis AI 1.8.0", "build": 101985,)"
      R"( "branch": "tarvo-main-build", "commit": "937b404dcb", "system_uuid": "", "metrics": [], "date": "",)"
      R"( "clock": 0.0, "runtime": 0.0, "score": 0, "f32_score": 0, "f16_score": 0, "i8_score": 0,)"
      R"( "framework_id": -1, "framework_name": "", "backend_id": -1, "backend_name": "", "device_id": -1,)"
      R"( "device_name": "", "sections": []})";
  base::JSONValue expected = base::JSONValue::parse_text(expected_members);
  // json_equal compares values, so 0 and 0.0 must match in type as well: clock and runtime are
  // reals, the scores integers.
  for (const std::string& key : expected.keys())
    EXPECT_TRUE(json_equal(root.object_get(key).get(), expected.object_get(key).get())) << key;

  EXPECT_EQ(document->name(), "tarvo");
  EXPECT_EQ(document->type_name(), "tarvo");
  EXPECT_EQ(document->upload_path(), "/ai/v1/");
  EXPECT_EQ(document->description(),
            base::StringTable::instance().format("document_description_inference_benchmark"));
  EXPECT_FALSE(document->description().empty());
  // No model metric: the title starts with the blank.
  EXPECT_TRUE(std::regex_match(
      document->text_header(),
      std::regex(" " + document->description() + " - \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\dtarvo")))
      << document->text_header();
}

TEST_F(BenchmarkDocumentTest, MetricLookups) {
  Doc document = testing::sample_document({.workloads = 1, .metrics = 12});
  // Id 10001 gives a value even though the sample has only metrics 1 to 12.
  EXPECT_EQ(document->metric_value(10001), "CPU");
  EXPECT_EQ(document->metric_value(12), "value of metric 12");
  EXPECT_EQ(document->metric_ivalue(12), 12 * 1000003);
  // An unknown id gives empty text and zero rather than an error.
  EXPECT_EQ(document->metric_value(13), "");
  EXPECT_EQ(document->metric_ivalue(13), 0);
  // With metric 5 present its value leads the header, then the blank that a new document's header
  // starts with.
  EXPECT_EQ(document->text_header().substr(0, 18), "value of metric 5 ");
}

TEST_F(BenchmarkDocumentTest, ScoresComeFromTheFirstSection) {
  // Without sections: score 0, the precision scores as they were.
  Doc lone(BenchmarkDocument::from_json(edited(Doc(new BenchmarkDocument())->json(), [](json_t* root) {
    json_object_set_new(root, "score", json_integer(9));
    json_object_set_new(root, "f32_score", json_integer(5));
  })));
  ASSERT_NE(lone, nullptr);
  // With no sections, score falls to 0 while the precision scores keep the decoded values.
  lone->compute_scores();
  EXPECT_EQ(lone->score(), 0);
  EXPECT_EQ(lone->f32_score(), 5);

  Doc document = testing::sample_document();
  // An empty second section, to show that only the first section's scores are taken.
  auto* second = new SectionNode();
  document->sections().push_back(second);
  document->compute_scores();
  const auto* first = static_cast<SectionNode*>(document->sections().front());
  EXPECT_GT(first->f32_score(), 1000);
  EXPECT_EQ(document->f32_score(), first->f32_score());
  EXPECT_EQ(document->f16_score(), first->f16_score());
  EXPECT_EQ(document->i8_score(), first->i8_score());
  // score stays 0 here even though the first section has precision scores.
  EXPECT_EQ(document->score(), 0);
}

TEST_F(BenchmarkDocumentTest, MaxScoresAndGraphWidths) {
  // Each case gives the workload scores per section, the expected max_workload_score and the
  // widths in section-then-workload order.
  struct Case {
    std::vector<std::vector<int32_t>> sections;  // workload scores
    int32_t max;
    std::vector<int32_t> widths;
  };
  for (const Case& c : std::vector<Case>{
           {{}, 1, {}},
           {{{}, {}}, 1, {}},
           {{{0, 0}}, 1, {0, 0}},
           {{{300}, {1200}}, 1200, {25, 100}},
           {{{-300, -5}}, 1, {0, 0}},
           // score * 100 does not fit 32 bits here.
           {{{2000000000, 1000000000, 7}}, 2000000000, {100, 50, 0}},
       }) {
    Doc document(new BenchmarkDocument());
    for (const auto& scores : c.sections) {
      auto* section = new SectionNode();
      for (int32_t score : scores) {
        auto* workload = new WorkloadNode();
        workload->set_score(score);
        // A width outside every case's expectation, so a width that compute_graph_widths failed to
        // write shows up.
        workload->set_graph_width(77);
        section->workloads().push_back(workload);
      }
      document->sections().push_back(section);
    }
    // Sealed before the widths change, so verify() below shows that recomputing them seals again.
    document->seal();
    EXPECT_EQ(document->max_workload_score(), c.max);
    document->compute_graph_widths();
    std::vector<int32_t> widths;
    for (size_t s = 0; s < c.sections.size(); ++s)
      for (size_t w = 0; w < c.sections[s].size(); ++w)
        widths.push_back(workload_at(*document, s, w)->graph_width());
    EXPECT_EQ(widths, c.widths) << "max " << c.max;
    document->verify();
    EXPECT_TRUE(document->genuine()) << "sealed again over the new widths";
  }
}

TEST_F(BenchmarkDocumentTest, FullDocumentRoundTripsGenuine) {
  Doc document = testing::sample_document();
  const std::string json = document->json();
  const std::string binary = document->binary();

  Doc from_json(BenchmarkDocument::from_json(json));
  ASSERT_NE(from_json, nullptr);
  EXPECT_TRUE(from_json->genuine());
  // Re-encoding a decoded document gives byte-identical text, and below the same bytes from either
  // form.
  EXPECT_EQ(from_json->json(), json);
  EXPECT_EQ(from_json->binary(), binary);

  Doc from_binary(BenchmarkDocument::from_binary(binary));
  ASSERT_NE(from_binary, nullptr);
  EXPECT_TRUE(from_binary->genuine());
  EXPECT_EQ(from_binary->json(), json);
  EXPECT_EQ(from_binary->xml(), document->xml());
  EXPECT_EQ(workload_at(*from_binary, 0, 29)->workload_name(), "Machine Translation (Q)");
  // The runtime is a double and must come back exact through the binary form.
  EXPECT_EQ(from_binary->runtime(), 47.25) << "doubles travel outside the checksum";

  // A genuine document stays genuine through new graph widths and a save.
  from_binary->compute_graph_widths();
  // The width is recomputed from the loaded score and max, integer division, for workload 0.
  EXPECT_EQ(workload_at(*from_binary, 0, 0)->graph_width(),
            workload_at(*from_binary, 0, 0)->score() * 100 / from_binary->max_workload_score());
  // Reseals after the widths, so a save and reload still verifies.
  Doc saved(BenchmarkDocument::from_json(from_binary->json()));
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(saved->genuine());
}

TEST_F(BenchmarkDocumentTest, EditedDocumentsStayNotGenuine) {
  const std::string json = testing::sample_document()->json();
  struct Edit {
    const char* what;
    std::function<void(json_t*)> change;
  };
  // Three edits: a workload score changed, the checksum replaced, the checksum emptied.
  for (const Edit& edit : std::vector<Edit>{
           {"a workload's score",
            [](json_t* root) { json_object_set_new(first_workload(root), "score", json_integer(99999)); }},
           {"the checksum", [](json_t* root) { json_object_set_new(root, "checksum", json_string("0123")); }},
           // Encoding seals a new document that has no checksum; this one is
           // not new and must not be sealed.
           {"the checksum emptied",
            [](json_t* root) { json_object_set_new(root, "checksum", json_string("")); }},
       }) {
    Doc document(BenchmarkDocument::from_json(edited(json, edit.change)));
    ASSERT_NE(document, nullptr) << edit.what;
    EXPECT_FALSE(document->genuine()) << edit.what;
    // The stored checksum must survive untouched: recomputing widths reseals only a genuine
    // document.
    const std::string stored = document->checksum_value();
    document->compute_graph_widths();
    EXPECT_FALSE(document->genuine()) << edit.what;
    EXPECT_EQ(document->checksum_value(), stored) << edit.what;
    // Saved again in either form, it still does not verify.
    Doc again(BenchmarkDocument::from_json(document->json()));
    ASSERT_NE(again, nullptr) << edit.what;
    EXPECT_FALSE(again->genuine()) << edit.what;
    EXPECT_EQ(again->checksum_value(), stored) << edit.what;
    Doc wire(BenchmarkDocument::from_binary(document->binary()));
    ASSERT_NE(wire, nullptr) << edit.what;
    EXPECT_FALSE(wire->genuine()) << edit.what;
  }
}

TEST_F(BenchmarkDocumentTest, JsonMembersAsTheTableSays) {
  const std::string json = testing::sample_document({.workloads = 2, .metrics = 3})->json();
  struct Case {
    const char* what;
    std::function<void(json_t*)> change;
    // With a record, decoding must fail and log that record.
    const char* record;  // null: decodes
  };
  for (const Case& c : std::vector<Case>{
           {"optional members absent",
            [](json_t* root) {
              // Members absent from the text may be dropped without refusal, as may the ones
              // present.
              for (const char* key : {"device_id", "device_name", "browser", "platform"})
                json_object_del(root, key);
            },
            nullptr},
           {"an unknown member", [](json_t* root) { json_object_set_new(root, "surplus", json_string("x")); },
            nullptr},
           {"an integer real", [](json_t* root) { json_object_set_new(root, "clock", json_integer(5)); },
            nullptr},
           {"no date", [](json_t* root) { json_object_del(root, "date"); },
            "JSONEncoder::decode(): date: missing"},
           {"a workload without its rate text",
            [](json_t* root) { json_object_del(first_workload(root), "rate_string"); },
            "JSONEncoder::decode(): sections[0].workloads[0].rate_string: missing"},
           {"a text score", [](json_t* root) { json_object_set_new(root, "score", json_string("5")); },
            "JSONEncoder::decode(): score: not a 32-bit integer"},
           {"a score beyond 32 bits",
            [](json_t* root) {
              // 4294967297 is 2^32 + 1, which an int32 cannot hold.
              json_object_set_new(first_workload(root), "score", json_integer(4294967297));
            },
            "JSONEncoder::decode(): sections[0].workloads[0].score: not a 32-bit integer"},
           {"a text in the work counts",
            [](json_t* root) {
              json_array_set_new(json_object_get(first_workload(root), "work"), 1, json_string("1"));
            },
            "JSONEncoder::decode(): sections[0].workloads[0].work[1]: not an integer"},
           {"a workload that is a number",
            [](json_t* root) {
              json_array_set_new(
                  json_object_get(json_array_get(json_object_get(root, "sections"), 0), "workloads"), 1,
                  json_integer(3));
            },
            "JSONEncoder::decode(): sections[0].workloads[1]: not an object"},
           {"sections as an object",
            [](json_t* root) { json_object_set_new(root, "sections", json_object()); },
            "JSONEncoder::decode(): sections: not an array"},
           {"a graph width of 140",
            [](json_t* root) { json_object_set_new(first_workload(root), "graph_width", json_integer(140)); },
            "BenchmarkDocument: sections[0].workloads[0].graph_width: 140 is not within 0..100"},
           {"a fallback of 2",
            [](json_t* root) { json_object_set_new(first_workload(root), "fallback", json_integer(2)); },
            "BenchmarkDocument: sections[0].workloads[0].fallback: 2 is not within 0..1"},
           {"a metric with a line feed",
            [](json_t* root) {
              json_object_set_new(json_array_get(json_object_get(root, "metrics"), 2), "value",
                                  json_string("a\nb"));
            },
            "BenchmarkDocument: metrics[2].value: not printable text"},
           {"a browser address that is a script",
            [](json_t* root) {
              json_object_set_new(json_object_get(root, "browser"), "url",
                                  json_string("javascript:alert(1)"));
            },
            "BenchmarkDocument: browser.url: not an http or https address"},
       }) {
    const std::string text = edited(json, c.change);
    Doc document;
    // The decode runs inside the capture so its log record can be matched below.
    const std::string out = stderr_of([&] { document = BenchmarkDocument::from_json(text); });
    if (!c.record) {
      EXPECT_NE(document, nullptr) << c.what << ": " << out;
      continue;
    }
    EXPECT_EQ(document, nullptr) << c.what;
    // A refusal is logged at error level.
    EXPECT_NE(out.find(std::string(":ERROR:")), std::string::npos) << c.what << ": " << out;
    // The record must follow the log prefix, ending in ")] ", and end its line with "\r\n", so a
    // record that only starts with the expected text does not match.
    EXPECT_NE(out.find(std::string(")] ") + c.record + "\r\n"), std::string::npos) << c.what << ": " << out;
  }

  const std::string out =
      stderr_of([] { EXPECT_EQ(Doc(BenchmarkDocument::from_json("{\"a\": ")), nullptr); });
  EXPECT_NE(out.find(")] json_loads(): "), std::string::npos) << out;
}

TEST_F(BenchmarkDocumentTest, LoadReadsAFileOrGivesNone) {
  test_support::TempDir dir;
  const std::string json = testing::sample_document({.workloads = 3, .metrics = 3})->json();
  // write() returns the path of the file it made.
  Doc loaded(BenchmarkDocument::load(dir.write("result.oq1", json)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->genuine());
  EXPECT_EQ(loaded->json(), json);

  // A file that cannot be opened or read: its errno, and no parser's record.
  int read_error = -1;
  std::string out = stderr_of(
      [&] { EXPECT_EQ(Doc(BenchmarkDocument::load(dir.file("missing.oq1"), &read_error)), nullptr); });
  EXPECT_EQ(read_error, ENOENT);
  EXPECT_NE(out.find(")] Cannot read result document \"" + dir.file("missing.oq1") + "\": "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("json_loads"), std::string::npos) << out;
  // The first and last "\r\n" being the same shows one record, since the line above proved one
  // exists.
  EXPECT_EQ(out.find("\r\n"), out.rfind("\r\n")) << "one record: " << out;
  // Opening a directory reads nothing and reports EISDIR.
  EXPECT_EQ(Doc(BenchmarkDocument::load(dir.path(), &read_error)), nullptr);
  EXPECT_EQ(read_error, EISDIR);
  // A file that is read but is no document: the parser's record, errno 0.
  out = stderr_of([&] {
    EXPECT_EQ(Doc(BenchmarkDocument::load(dir.write("damaged.oq1", "{\"a\": "), &read_error)), nullptr);
  });
  // errno 0 tells a file that was read but not decoded from one that could not be read.
  EXPECT_EQ(read_error, 0);
  EXPECT_NE(out.find(")] json_loads(): "), std::string::npos) << out;

  // A file beyond the limit is refused without reading it whole (it is
  // sparse: no disk space is used).
  const std::string huge = dir.write("huge.oq1", "{");
  // truncate extends the one-byte file to one byte past the limit without writing data.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(BenchmarkDocument::kMaxFileSize + 1)), 0);
  out = stderr_of([&] { EXPECT_EQ(Doc(BenchmarkDocument::load(huge)), nullptr); });
  EXPECT_NE(out.find("is larger than 64 MiB"), std::string::npos) << out;
}

TEST_F(BenchmarkDocumentTest, BinaryVersionsAndTexts) {
  Doc document = testing::sample_document({.workloads = 2, .metrics = 3});
  const std::string bytes = document->binary();
  // The binary form holds the version in bytes 4 to 7 and the type in bytes 8 to 11, after the
  // payload size in bytes 0 to 3.
  auto with_header = [&](int32_t version, int32_t type) {
    std::string copy = bytes;
    std::memcpy(copy.data() + 4, &version, 4);
    std::memcpy(copy.data() + 8, &type, 4);
    return copy;
  };
  for (int32_t version : {1, 5, 6, 7})
    for (int32_t type : {1, 0, 99})
      EXPECT_NE(Doc(BenchmarkDocument::from_binary(with_header(version, type))), nullptr);
  // Captured only to keep the refusal records of the versions below off the test output.
  stderr_of([&] {
    for (int32_t version : {2, 3, 4, 8, 0, -1})
      EXPECT_EQ(Doc(BenchmarkDocument::from_binary(with_header(version, 1))), nullptr) << version;
  });

  // Texts that JSON could not hold unchanged are refused.
  struct Case {
    std::string name;
    const char* record;
  };
  for (const Case& c : std::vector<Case>{
           {std::string("Image\0Classification", 20), "sections[0].workloads[0].name: holds a zero byte"},
           {"Image \xC3", "sections[0].workloads[0].name: not UTF-8 text"},
       }) {
    Doc changed = testing::sample_document({.workloads = 2, .metrics = 3});
    workload_at(*changed, 0, 0)->set_workload_name(c.name);
    // Encoding takes the name as it is; only the reader refuses it.
    const std::string wire = changed->binary();
    const std::string out = stderr_of([&] { EXPECT_EQ(Doc(BenchmarkDocument::from_binary(wire)), nullptr); });
    EXPECT_NE(out.find(std::string("BenchmarkDocument: ") + c.record), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvo
