#include "tarvo/workload/bleu_score.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using References = std::vector<std::vector<TokenSequence>>;

TEST(BleuScoreTest, HandComputedCorpora) {
  struct Case {
    const char* what;
    std::vector<TokenSequence> candidates;
    References references;
    double score;
  } cases[] = {
      {"identical", {{5, 6, 7, 8, 9}}, {{{5, 6, 7, 8, 9}}}, 1.0},
      {"one token short: exp(1 - 6/5)", {{5, 6, 7, 8, 9}}, {{{5, 6, 7, 8, 9, 10}}}, std::exp(-0.2)},
      {"no trigram matches", {{3, 3, 3, 3}}, {{{3, 3}}}, 0.0},
      {"equally close lengths: the shorter", {{5, 6, 7, 8, 9}}, {{{5, 6, 7, 8, 9, 10}, {5, 6, 7, 8}}}, 1.0},
      // 4/5, 3/4, 2/3, 1/2; c 5 above r 4, so no penalty.
      {"longer than the reference", {{1, 2, 3, 4, 5}}, {{{1, 2, 3, 4}}}, std::pow(0.2, 0.25)},
      // Unigram 7 appears twice but at most once in any one reference: 5/6,
      // then 4/5, 3/4, 2/3.
      {"clipped by the largest single count",
       {{7, 7, 1, 2, 3, 4}},
       {{{7, 1, 2, 3, 4, 5}, {7, 9, 9, 9, 9, 9}}},
       std::pow(1.0 / 3.0, 0.25)},
      // A 2-token candidate adds no trigrams or 4-grams to the totals.
      {"short candidate", {{1, 2, 3, 4}, {5, 6}}, {{{1, 2, 3, 4}}, {{5, 6}}}, 1.0},
      // Precisions 1; c 4 against r 8: exp(1 - 2).
      {"empty candidate", {{}, {1, 2, 3, 4}}, {{{1, 2, 3, 4}}, {{1, 2, 3, 4}}}, std::exp(-1.0)},
      {"entries past the candidates are not read", {{5, 6, 7, 8, 9}}, {{{5, 6, 7, 8, 9}}, {}, {{1}}}, 1.0},
      // Sentence 2 has no reference: its n-grams count and match nothing
      // (all precisions 1/2) and its length adds 0 to r.
      {"sentence without references", {{1, 2, 3, 4}, {1, 2, 3, 4}}, {{{1, 2, 3, 4}}, {}}, 0.5},
      {"no 4-gram anywhere", {{1, 2, 3, 9, 5, 6, 7}}, {{{1, 2, 3, 8, 5, 6, 7}}}, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(bleu_score(c.candidates, c.references), c.score, 1e-12) << c.what;
}

TEST(BleuScoreTest, OrdersWithoutAnyNgramScoreZeroNotNaN) {
  EXPECT_EQ(bleu_score({}, {}), 0.0);
  EXPECT_EQ(bleu_score({{}, {}}, {{{1, 2}}, {{3}}}), 0.0);
  EXPECT_EQ(bleu_score({{1, 2, 3}}, {{{1, 2, 3}}}), 0.0);  // no 4-gram in the corpus
}

TEST(BleuScoreTest, FewerReferenceEntriesThanCandidatesIsRefused) {
  EXPECT_THROW(bleu_score({{1, 2, 3, 4}, {1, 2, 3, 4}}, {{{1, 2, 3, 4}}}), std::invalid_argument);
}

}  // namespace
}  // namespace tarvo
