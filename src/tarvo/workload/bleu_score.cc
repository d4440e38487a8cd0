/*
 * Computes a corpus-level BLEU score over token-id sequences: clipped n-gram precisions for orders
 * 1 to 4, their geometric mean, and a brevity penalty. Candidate i is scored against
 * references[i], a list of alternative references. The four orders run through parallel_for, each
 * writing only its own slot of precision. The total candidate and reference lengths are summed per
 * range and added into atomics. An order with no matches at all makes the score 0.
 */
#include "tarvo/workload/bleu_score.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <span>
#include <stdexcept>
#include <string>

#include "tarvo/parallel_for.h"

namespace tarvo {
namespace {

constexpr int kMaxOrder = 4;

// Orders spans by their tokens, not their addresses, so equal n-grams from different sequences
// share one map key.
struct SpanLess {
  bool operator()(std::span<const int32_t> a, std::span<const int32_t> b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
};

// n-gram counts; the keys view the sequence they were counted in.
using NgramCounts = std::map<std::span<const int32_t>, int64_t, SpanLess>;

// Every window of n consecutive tokens is counted, and a sequence shorter than n gives an empty
// map. The keys point into sequence, which must outlive the map.
NgramCounts count_ngrams(const TokenSequence& sequence, size_t n) {
  NgramCounts counts;
  for (size_t start = 0; start + n <= sequence.size(); ++start) {
    ++counts[std::span<const int32_t>(sequence.data() + start, n)];
  }
  return counts;
}

// The reference length closest to `length`, the shorter on a tie; 0 when
// there is no reference.
int64_t closest_reference_length(const std::vector<TokenSequence>& references, int64_t length) {
  // Example: a candidate of length 5 with references of 4 and 6 tokens gives 4.
  if (references.empty()) return 0;
  int64_t best = static_cast<int64_t>(references.front().size());
  for (const TokenSequence& reference : references) {
    int64_t r = static_cast<int64_t>(reference.size());
    int64_t distance = std::abs(r - length);
    int64_t best_distance = std::abs(best - length);
    if (distance < best_distance || (distance == best_distance && r < best)) best = r;
  }
  return best;
}

}  // namespace

double bleu_score(const std::vector<TokenSequence>& candidates,
                  const std::vector<std::vector<TokenSequence>>& references) {
  // Reference entries beyond the candidates are ignored; having fewer entries than candidates is
  // an error.
  if (references.size() < candidates.size()) {
    throw std::invalid_argument("bleu_score: " + std::to_string(candidates.size()) + " candidates but " +
                                std::to_string(references.size()) + " reference entries");
  }
  const int sentences = static_cast<int>(candidates.size());

  // Modified n-gram precision of each order; each order writes its own slot.
  std::array<double, kMaxOrder> precision{};
  parallel_for(kMaxOrder, [&](int begin, int end) {
    for (int h = begin; h < end; ++h) {
      const size_t n = static_cast<size_t>(h) + 1;
      int64_t matches = 0;
      int64_t total = 0;
      for (int i = 0; i < sentences; ++i) {
        // Holds, for each n-gram, its highest count in any single reference of this sentence,
        // which caps the candidate's count. Example: candidate "a a a" against reference "a a"
        // gives 2 unigram matches out of 3.
        NgramCounts maximum;
        for (const TokenSequence& reference : references[static_cast<size_t>(i)]) {
          for (const auto& [ngram, count] : count_ngrams(reference, n)) {
            int64_t& max = maximum[ngram];
            max = std::max(max, count);
          }
        }
        const TokenSequence& candidate = candidates[static_cast<size_t>(i)];
        for (const auto& [ngram, count] : count_ngrams(candidate, n)) {
          auto it = maximum.find(ngram);
          if (it != maximum.end()) matches += std::min(count, it->second);
        }
        // The denominator counts every n-gram position of the candidate, matched or not.
        if (candidate.size() >= n) total += static_cast<int64_t>(candidate.size() - n + 1);
      }
      // An order with no candidate n-grams at all gets 0 instead of a division by zero.
      precision[static_cast<size_t>(h)] =
          total == 0 ? 0.0 : static_cast<double>(matches) / static_cast<double>(total);
    }
  });

  // Candidate and effective reference lengths.
  std::atomic<int64_t> c{0};
  std::atomic<int64_t> r{0};
  // Each range sums into locals and adds them to the atomics once, so the ranges share no other
  // state.
  parallel_for(sentences, [&](int begin, int end) {
    int64_t local_c = 0;
    int64_t local_r = 0;
    for (int i = begin; i < end; ++i) {
      int64_t length = static_cast<int64_t>(candidates[static_cast<size_t>(i)].size());
      local_c += length;
      local_r += closest_reference_length(references[static_cast<size_t>(i)], length);
    }
    c += local_c;
    r += local_r;
  });

  double penalty = 1.0;
  // There is a penalty only when the candidates are shorter overall: c = 8 and r = 10 give exp(1 -
  // 1.25) ≈ 0.78. All-empty candidates give 0 without dividing by zero.
  if (c < r) penalty = c == 0 ? 0.0 : std::exp(1.0 - static_cast<double>(r) / static_cast<double>(c));
  double log_sum = 0.0;
  // A zero precision gives log 0 = -infinity, and the exp below turns it into a score of 0.
  for (double p : precision) log_sum += std::log(p);
  // With equal weights, exp of the mean of the four logs is the geometric mean of the precisions.
  return std::exp(log_sum / kMaxOrder) * penalty;
}

}  // namespace tarvo
