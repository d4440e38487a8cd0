/*
 * Drives MachineTranslationWorkload through test_support's fake interpreter and checks five
 * things: the inputs it prepares, its setup refusals, greedy decoding, the BLEU validation and its
 * log. Before each test the fixture writes both vocabulary files from the built-in sentences, so
 * every word of every sentence has an id; a test that needs a gap rewrites them with load.
 * RecordingInterpreter keeps the bytes of the first run's inputs in the model's input order, which
 * is how the tests read what the workload wrote. The fake's prepared outputs decide every decoded
 * token. TestableTranslation opens the protected translations, references and French vocabulary to
 * the checks.
 */
#include "tarvo/workload/machine_translation_workload.h"

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "testing/error_text.h"
#include "testing/fake_interpreter.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"
#include "testing/workload_harness.h"

namespace tarvo {
namespace {

using test_support::describe;
using test_support::FakeInterpreter;
using test_support::tensor_bytes;

const std::string kDir = "workload/machine-translation/";

// Records every input of the first run, by position.
class RecordingInterpreter : public FakeInterpreter {
 public:
  using FakeInterpreter::FakeInterpreter;
  // Only the first call records, because later calls find first_inputs already filled; the bytes
  // are copied before the base run handles the call.
  bool run(const std::vector<TensorBuffer*>& in, const std::vector<TensorBuffer*>& out) override {
    if (first_inputs.empty()) {
      for (TensorBuffer* buffer : in) {
        first_inputs.emplace_back(static_cast<const char*>(buffer->data()),
                                  static_cast<size_t>(buffer->bytes()));
      }
    }
    return FakeInterpreter::run(in, out);
  }
  // One string of raw bytes per input, in the order of `in`, which is the model's input order;
  // tests reinterpret each one as int32 or float.
  std::vector<std::string> first_inputs;
};

class TestableTranslation : public test_support::FakeModel<MachineTranslationWorkload, RecordingInterpreter> {
 public:
  // Always builds workload 1221; no test varies the id.
  explicit TestableTranslation(const WorkloadSettings* settings) : FakeModel(1221, settings) {}
  const std::vector<TokenSequence>& translations() const { return translations_; }
  const std::vector<std::vector<TokenSequence>>& references() const { return reference_tokens_; }
  const std::map<std::string, int>& french() const { return french_vocabulary_; }
};

// The one output: float32 scores of `shape`.
std::vector<TensorDescription> scores_output(std::vector<int> shape) {
  return {describe("out", kDataTypeFloat32, std::move(shape))};
}

// The five role inputs in the model's order.
std::vector<TensorDescription> standard_inputs() {
  return {describe("input", kDataTypeInt32, {1, 49}), describe("enc", kDataTypeFloat32, {1, 1, 1, 49}),
          describe("combined", kDataTypeFloat32, {1, 1, 55, 55}),
          describe("dec", kDataTypeFloat32, {1, 1, 1, 49}), describe("target", kDataTypeInt32, {1, 55})};
}

// A vocabulary file of the words in order, ids from 3 after the markers.
std::string vocabulary_json(const std::vector<std::string>& words) {
  std::ostringstream json;
  // Ids 1 and 2 are the markers, so {"a", "b"} gives {"1": "<start>", "2": "<end>", "3": "a", "4":
  // "b"}.
  json << R"({"1": "<start>", "2": "<end>")";
  for (size_t i = 0; i < words.size(); ++i) json << ", \"" << i + 3 << "\": \"" << words[i] << "\"";
  json << "}";
  return json.str();
}

std::vector<std::string> words_of(const std::vector<std::string>& sentences) {
  // A std::set, so each word appears once and the ids vocabulary_json hands out follow std::string
  // ordering rather than where a word first occurs.
  std::set<std::string> words;
  for (const std::string& sentence : sentences) {
    for (const std::string& word : tokenize_sentence(sentence)) words.insert(word);
  }
  return {words.begin(), words.end()};
}

std::vector<std::string> french_sentences() {
  std::vector<std::string> french;
  // Takes the first reference of each set; at throws std::out_of_range for a set without one.
  for (const auto& set : sentence_sets) french.push_back(set.at(0));
  return french;
}

// An output [1, 55, V] whose row i puts its best score on tokens[i].
std::string scores_for(const std::vector<int32_t>& tokens, int vocabulary) {
  // Every other entry stays 0.0, so a row past the end of tokens ties at every id and decodes to
  // 0, the lowest; with tokens {5, 7, 2} and V 8, row 0 peaks at 5, row 1 at 7 and row 2 at 2.
  std::vector<float> scores(static_cast<size_t>(55 * vocabulary), 0.0f);
  for (size_t i = 0; i < tokens.size(); ++i) scores[i * static_cast<size_t>(vocabulary) + tokens[i]] = 1.0f;
  return tensor_bytes(scores);
}

class MachineTranslationWorkloadTest : public test_support::WorkloadTest<> {
 protected:
  // Runs before each TEST_F body, so every workload built in a test sees the full English
  // vocabulary unless the test calls load again.
  void SetUp() override { load(words_of(english_sentences)); }

  void load(const std::vector<std::string>& english) {
    load_files({{kDir + "english_transformer_complex.json", vocabulary_json(english)},
                {kDir + "french_transformer_complex.json", vocabulary_json(words_of(french_sentences()))}});
  }

  // The workload's checks write FATAL records that most tests provoke.
  test_support::ScopedLogLevel quieter_{base::LOG_FATAL + 1};
};

TEST(SentenceTokensTest, ApostrophesStayInWordsAndOtherPunctuationSplits) {
  // The doubled space makes no empty token, the apostrophe stays inside don't, and the comma and
  // the exclamation mark stand alone.
  EXPECT_EQ(tokenize_sentence("I don't,  know!"), (std::vector<std::string>{"I", "don't", ",", "know", "!"}));
  // Id 9 has no word, so it adds an empty word plus its blank, which gives the doubled space
  // between je and ici.
  EXPECT_EQ(detokenize({3, 9, 4}, {{3, "je"}, {4, "ici"}}), "je  ici ");
  EXPECT_EQ(english_sentences.size(), 25u);
  EXPECT_EQ(sentence_sets.size(), 25u);
}

TEST_F(MachineTranslationWorkloadTest, InputsFollowTheSourceLengthWhateverTheirOrder) {
  std::vector<TensorDescription> inputs = standard_inputs();
  // After both swaps the order is target, combined, encoder mask, decoder mask, source, which are
  // first_inputs 0 to 4 below.
  std::swap(inputs[0], inputs[4]);  // target first, source last
  std::swap(inputs[1], inputs[2]);  // combined before the first padding mask
  TestableTranslation workload(&settings_);
  bool ok = false;
  RecordingInterpreter* fake = workload.fake_setup(inputs, scores_output({1, 55, 40}), &ok);
  ASSERT_TRUE(ok);
  // Row 0 peaks at the end marker, so each sentence ends after one run and the pass makes 25 runs.
  fake->outputs = {{scores_for({2}, 40)}};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  EXPECT_EQ(items, 25);
  ASSERT_EQ(fake->first_inputs.size(), 5u);

  // "i dont want to live here anymore": 1, seven ids, 2 at 8, zeros.
  const auto* source = reinterpret_cast<const int32_t*>(fake->first_inputs[4].data());
  EXPECT_EQ(source[0], 1);
  for (int k = 1; k <= 7; ++k) EXPECT_GT(source[k], 2) << k;
  EXPECT_EQ(source[8], 2);
  EXPECT_EQ(std::vector<int32_t>(source + 9, source + 49), std::vector<int32_t>(40, 0));
  // Positions 2 and 3 hold the two padding masks; each is 0.0 over the nine positions 0..8 up to
  // the end marker and 1.0 over the other 40.
  for (size_t mask : {2u, 3u}) {
    const auto* padding = reinterpret_cast<const float*>(fake->first_inputs[mask].data());
    std::vector<float> expected(9, 0.0f);
    expected.resize(49, 1.0f);
    EXPECT_EQ(std::vector<float>(padding, padding + 49), expected) << mask;
  }
  const auto* combined = reinterpret_cast<const float*>(fake->first_inputs[1].data());
  for (int row = 0; row < 55; ++row) {
    for (int column = 0; column < 55; ++column) {
      // With the end marker at 8, rows 0..8 are lower-triangular zeros (row 3 is 0.0 in columns
      // 0..3 and 1.0 in 4..54), and rows 9..54 are all 1.0.
      EXPECT_EQ(combined[row * 55 + column], row <= 8 && column <= row ? 0.0f : 1.0f) << row << "," << column;
    }
  }
  const auto* target = reinterpret_cast<const int32_t*>(fake->first_inputs[0].data());
  EXPECT_EQ(target[0], 1);
}

TEST_F(MachineTranslationWorkloadTest, UnknownWordsEnterAsZeroAndAreReported) {
  std::vector<std::string> english = words_of(english_sentences);
  // Dropping want and live from the English vocabulary makes words 3 and 5 of the first sentence
  // unknown.
  std::erase(english, "want");
  std::erase(english, "live");
  load(english);
  TestableTranslation workload(&settings_);
  bool ok = false;
  RecordingInterpreter* fake = nullptr;
  // Setup reports the unknown words in a FATAL record but still succeeds, so the test checks both
  // the log text and ok.
  const std::string log = test_support::log_of(base::LOG_FATAL, [&] {
    fake = workload.fake_setup(standard_inputs(), scores_output({1, 55, 40}), &ok);
  });
  ASSERT_TRUE(ok);
  EXPECT_NE(log.find("Assert failed: input[max_index] != 0. "), std::string::npos) << log;
  fake->outputs = {{scores_for({2}, 40)}};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  const auto* source = reinterpret_cast<const int32_t*>(fake->first_inputs[0].data());
  // The unknown words become id 0 in place, while the end marker stays at 8 and the padding mask
  // still turns to 1.0 at 9, so a zero id does not shorten the sentence.
  EXPECT_EQ(source[3], 0);
  EXPECT_EQ(source[5], 0);
  EXPECT_EQ(source[8], 2);
  EXPECT_EQ(reinterpret_cast<const float*>(fake->first_inputs[1].data())[9], 1.0f);
}

TEST_F(MachineTranslationWorkloadTest, SetupChecksRolesAndTheOutput) {
  std::vector<TensorDescription> no_target = standard_inputs();
  no_target.pop_back();
  TestableTranslation workload(&settings_);
  bool ok = true;
  // Without the [1, 55] target input, role lookup throws and the message names
  // result_buffer_index_, the member that holds the target's position.
  EXPECT_NE(test_support::exception_text([&] {
              workload.fake_setup(no_target, scores_output({1, 55, 40}), &ok);
            }).find("result_buffer_index_ != -1 check failed"),
            std::string::npos);

  std::vector<TensorDescription> float_target = standard_inputs();
  float_target[4] = describe("target", kDataTypeFloat32, {1, 55});
  std::vector<TensorDescription> six = standard_inputs();
  six.push_back(describe("extra", kDataTypeFloat32, {1, 3}));
  // Each case must leave ok false and write an ERROR record: a T of 48 is one short of the 49
  // decoding rows, a two-dimensional output has no leading 1, the target is float instead of
  // int32, and a sixth input is one more than the five roles.
  struct Case {
    std::vector<TensorDescription> inputs;
    std::vector<int> output;
    const char* error;
  } cases[] = {
      {standard_inputs(), {1, 48, 40}, "is not float32 [1, T >= 49, V]"},
      {standard_inputs(), {55, 40}, "is not float32 [1, T >= 49, V]"},
      {float_target, {1, 55, 40}, "has element type 1, not 2"},
      {six, {1, 55, 40}, "the model has 6 inputs, not 5"},
  };
  for (const Case& c : cases) {
    TestableTranslation other(&settings_);
    const std::string log = test_support::log_of(
        base::LOG_ERROR, [&] { other.fake_setup(c.inputs, scores_output(c.output), &ok); });
    EXPECT_FALSE(ok) << c.error;
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
  }
}

TEST_F(MachineTranslationWorkloadTest, GreedyDecodingStopsAtTheEndMarker) {
  struct Case {
    const char* what;
    int vocabulary;
    std::string output;
    TokenSequence expected;
  } cases[] = {
      {"tokens then the end", 8, scores_for({5, 7, 2, 6}, 8), {5, 7}},
      {"end at once", 8, scores_for({2}, 8), {}},
      // Row 0 scores 4 and 6 alike: the lower id wins.
      {"ties", 8, tensor_bytes(std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}), {4}},
      {"never an end", 8, scores_for({}, 8), TokenSequence(49, 0)},
      {"one score a row", 1, tensor_bytes(std::vector<float>(55, 3.0f)), TokenSequence(49, 0)},
  };
  // The ties case gives only 11 floats: row 0 (elements 0..7) peaks at 4 and 6 and takes 4, and
  // element 10 is id 2 of row 1, which ends the sentence after two runs.
  for (const Case& c : cases) {
    TestableTranslation workload(&settings_);
    bool ok = false;
    RecordingInterpreter* fake =
        workload.fake_setup(standard_inputs(), scores_output({1, 55, c.vocabulary}), &ok);
    ASSERT_TRUE(ok);
    fake->outputs = {{c.output}};
    int64_t items = 0;
    ASSERT_TRUE(workload.run_iteration(items)) << c.what;
    ASSERT_EQ(workload.translations().size(), 25u);
    // With one prepared output, the run count below shows all 25 sentences decoding alike, and the
    // last one is compared.
    EXPECT_EQ(workload.translations()[24], c.expected) << c.what;
    // A sentence costs one run per kept token plus the run that yields the end marker, capped at
    // 49: {5, 7} gives 3 runs and 75 in all, while never an end gives min(50, 49) = 49 and 1225.
    EXPECT_EQ(fake->runs, 25 * static_cast<int>(std::min<size_t>(c.expected.size() + 1, 49))) << c.what;
  }
}

TEST_F(MachineTranslationWorkloadTest, AccuracyIsTheBleuOfTheTranslations) {
  TestableTranslation workload(&settings_);
  bool ok = false;
  // Ids 0, 1 and 2 come before the French words, which vocabulary_json numbers from 3, so V is the
  // word count plus 3.
  const int vocabulary = static_cast<int>(words_of(french_sentences()).size()) + 3;
  RecordingInterpreter* fake =
      workload.fake_setup(standard_inputs(), scores_output({1, 55, vocabulary}), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(workload.references().size(), 25u);
  // Each sentence decodes to its reference: one prepared output per run.
  for (const auto& references : workload.references()) {
    TokenSequence tokens = references.at(0);
    // One output per decoding step, each peaking row by row at the reference tokens and then the
    // end marker, so greedy decoding reproduces every reference and BLEU is 1.0.
    tokens.push_back(2);
    for (size_t step = 0; step < tokens.size(); ++step)
      fake->outputs.push_back({scores_for(tokens, vocabulary)});
  }
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  EXPECT_DOUBLE_EQ(workload.validate(), 1.0);

  // A failed run ends only its sentence, and the pass reports it.
  fake->runs = 0;
  // The run counter is reset so that the third run of this pass fails, during sentence 0, after
  // two of its tokens have been written.
  fake->fail_at = 3;
  EXPECT_FALSE(workload.run_iteration(items));
  EXPECT_EQ(items, 25);
  ASSERT_EQ(workload.translations().size(), 25u);
  EXPECT_EQ(workload.translations()[0],
            TokenSequence(workload.references()[0][0].begin(), workload.references()[0][0].begin() + 2));
  EXPECT_LT(workload.validate(), 1.0);
}

TEST_F(MachineTranslationWorkloadTest, ValidationLogsCandidatesAndReferences) {
  TestableTranslation workload(&settings_);
  bool ok = false;
  const int vocabulary = static_cast<int>(words_of(french_sentences()).size()) + 3;
  RecordingInterpreter* fake =
      workload.fake_setup(standard_inputs(), scores_output({1, 55, vocabulary}), &ok);
  ASSERT_TRUE(ok);
  // The ids are looked up in the loaded vocabulary, because they depend on the sorted word list.
  const int je = workload.french().at("je");
  const int ici = workload.french().at("ici");
  fake->outputs = {{scores_for({je, ici, 2}, vocabulary)}};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  const std::string log = test_support::log_of(base::LOG_INFO, [&] { workload.validate(); });
  // detokenize leaves a blank after each word, so the candidate ends "ici " before the \r\n line
  // end; the reference is the first French sentence.
  EXPECT_NE(log.find("candidate: je ici \r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("reference: je ne veux plus vivre ici \r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tarvo
