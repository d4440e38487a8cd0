// Hostile result documents, in both stored forms, give a document or a clean
// refusal, never a crash: thousands of deterministic mutations of a small
// real document. Every document that is accepted is then used the way the
// reports use one (graph widths, bars, template contexts, section scores)
// and saved again, which must give the same content back. Run under the
// sanitizers, this also shows that nothing reads outside its buffers or
// overflows on the values it was given.

#include <jansson.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/sample_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/error.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

using Doc = base::ScopedRef<BenchmarkDocument>;

std::string i32(int32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

struct Tally {
  int accepted = 0;
  int refused = 0;
};

// Uses an accepted document as the reports do, then checks that its JSON
// text reads back to the same content.
void use_and_save_again(BenchmarkDocument& document, const std::string& where) {
  const float max_score = static_cast<float>(document.max_workload_score());
  for (base::Node* section : document.sections()) {
    for (base::Node* workload : static_cast<SectionNode*>(section)->workloads()) {
      // The bar is the run of '|' that ends the second line.
      const std::string lines = static_cast<WorkloadNode*>(workload)->text_line(max_score);
      const size_t bar_start = lines.find_last_not_of('|', lines.size() - 2) + 1;
      ASSERT_LE(lines.size() - 1 - bar_start, 40u) << where;
      (void)workload->template_context();
    }
    try {
      static_cast<SectionNode*>(section)->compute_scores();
    } catch (const CheckException&) {
      // A workload id without a precision: refused cleanly.
    }
  }
  (void)document.html();  // rescales the graph widths
  (void)document.text();
  (void)document.csv();
  (void)document.xml();

  const std::string json = document.json();
  Doc again(BenchmarkDocument::from_json(json));
  ASSERT_NE(again, nullptr) << where;
  ASSERT_EQ(again->checksum_text(), document.checksum_text()) << where;
  ASSERT_EQ(again->genuine(), document.genuine()) << where;
}

class BenchmarkDocumentMutationTest : public ::testing::Test {
 protected:
  // Rate texts are made of localized texts.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
};

TEST_F(BenchmarkDocumentMutationTest, HostileBinaryDocuments) {
  const std::string original =
      testing::sample_document({.workloads = 1, .metrics = 2, .iterations = 3})->binary();
  test_support::ScopedLogLevel quiet(base::LOG_FATAL);
  Tally tally;
  auto attempt = [&](const std::string& bytes, const char* mutation, size_t at) {
    Doc document(BenchmarkDocument::from_binary(bytes));
    if (!document) {
      ++tally.refused;
      return;
    }
    ++tally.accepted;
    use_and_save_again(*document, std::string(mutation) + " at " + std::to_string(at));
  };
  // The payload size made to match, so that the reader meets the end of the
  // payload instead of finding no whole document.
  auto with_size = [](std::string bytes) {
    if (bytes.size() >= 12) bytes.replace(0, 4, i32(static_cast<int32_t>(bytes.size() - 12)));
    return bytes;
  };

  for (size_t length = 0; length < original.size(); ++length)
    attempt(with_size(original.substr(0, length)), "truncation", length);
  // One bit of every byte, a different one from byte to byte.
  for (size_t at = 0; at < original.size(); ++at) {
    std::string bytes = original;
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (at % 8)));
    attempt(bytes, "bit flip", at);
  }
  for (int32_t value :
       {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -1, 1 << 28}) {
    for (size_t at = 12; at + 4 <= original.size(); ++at) {
      std::string bytes = original;
      bytes.replace(at, 4, i32(value));
      attempt(bytes, "word", at);
    }
  }
  std::mt19937 random(25);
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = original;
    for (int i = 1 + static_cast<int>(random() % 4); i > 0; --i)
      bytes[random() % bytes.size()] = static_cast<char>(random());
    attempt(with_size(bytes), "burst", static_cast<size_t>(round));
  }
  EXPECT_GT(tally.accepted, 500);
  EXPECT_GT(tally.refused, 1000);
}

// Every value of the document's JSON tree (members, array items, the tree's
// nodes themselves) in turn replaced by hostile values or removed, and
// single bytes of the text replaced by JSON's structural characters.
TEST_F(BenchmarkDocumentMutationTest, HostileJsonDocuments) {
  const std::string original = testing::sample_document({.workloads = 2, .metrics = 3})->json();
  test_support::ScopedLogLevel quiet(base::LOG_FATAL);
  Tally tally;
  auto attempt = [&](const std::string& text, const std::string& where) {
    Doc document(BenchmarkDocument::from_json(text));
    if (!document) {
      ++tally.refused;
      return;
    }
    ++tally.accepted;
    use_and_save_again(*document, where);
  };

  // The paths of every value: a key of an object or an index of an array
  // at each level.
  using Path = std::vector<std::string>;
  std::vector<Path> paths;
  std::function<void(json_t*, Path&)> walk = [&](json_t* value, Path& path) {
    if (json_is_object(value)) {
      const char* key;
      json_t* member;
      json_object_foreach(value, key, member) {
        path.push_back(key);
        paths.push_back(path);
        walk(member, path);
        path.pop_back();
      }
    } else if (json_is_array(value)) {
      for (size_t i = 0; i < json_array_size(value); ++i) {
        path.push_back("#" + std::to_string(i));
        paths.push_back(path);
        walk(json_array_get(value, i), path);
        path.pop_back();
      }
    }
  };
  base::JSONValue root = base::JSONValue::parse_text(original);
  Path start;
  walk(root.get(), start);
  ASSERT_GT(paths.size(), 100u);

  const std::vector<const char*> hostile = {
      "\"x\"",
      "-1",
      "2147483648",
      "-9223372036854775808",
      "1e308",
      "-0.0",
      "null",
      "[]",
      "{}",
      "true",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]"
      "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"};
  // The text with the value at `path` replaced by `replacement`, or removed
  // when that is null.
  auto changed = [&](const Path& path, const char* replacement) {
    base::JSONValue copy = base::JSONValue::parse_text(original);
    json_t* parent = copy.get();
    for (size_t i = 0; i + 1 < path.size(); ++i)
      parent = path[i][0] == '#' ? json_array_get(parent, std::stoul(path[i].substr(1)))
                                 : json_object_get(parent, path[i].c_str());
    const std::string& last = path.back();
    const bool in_array = last[0] == '#';
    const size_t index = in_array ? std::stoul(last.substr(1)) : 0;
    if (!replacement) {
      if (in_array)
        json_array_remove(parent, index);
      else
        json_object_del(parent, last.c_str());
      return copy.dump();
    }
    json_error_t error;
    json_t* value = json_loads(replacement, JSON_DECODE_ANY, &error);
    if (in_array)
      json_array_set_new(parent, index, value);
    else
      json_object_set_new(parent, last.c_str(), value);
    return copy.dump();
  };
  for (const Path& path : paths) {
    std::string where;
    for (const std::string& step : path) where += "/" + step;
    attempt(changed(path, nullptr), where + " removed");
    for (const char* replacement : hostile) attempt(changed(path, replacement), where + " = " + replacement);
  }

  std::mt19937 random(25);
  const std::string structural = "{}[],:\"\\0-e.";
  for (int round = 0; round < 800; ++round) {
    std::string text = original;
    text[random() % text.size()] = structural[random() % structural.size()];
    attempt(text, "byte " + std::to_string(round));
  }
  for (size_t length = 0; length < original.size(); length += 7)
    attempt(original.substr(0, length), "truncation " + std::to_string(length));

  EXPECT_GT(tally.accepted, 200);
  EXPECT_GT(tally.refused, 1000);
}

}  // namespace
}  // namespace tarvo
