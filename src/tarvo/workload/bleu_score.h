// Corpus-level BLEU of machine translations against their references:
// modified n-gram precisions for n = 1 to 4, their geometric mean, and the
// brevity penalty, without smoothing. Sentences are sequences of token ids.
//
//   precision(n) = sum over sentences of the candidate's n-gram counts, each
//                  clipped to its largest count in any one reference
//                  / number of the candidates' n-grams
//   r            = sum of the reference lengths closest to each candidate's
//                  length (the shorter on a tie); c = sum of candidate lengths
//   score        = exp(mean of log precision(n)) * (c < r ? exp(1 - r / c) : 1)
//
// An order with no candidate n-gram at all has precision 0, so the score of
// such a corpus (an empty one included) is 0. A sentence with no reference
// matches nothing and adds 0 to r.

#ifndef TARVO_WORKLOAD_BLEU_SCORE_H_
#define TARVO_WORKLOAD_BLEU_SCORE_H_

#include <cstdint>
#include <vector>

namespace tarvo {

using TokenSequence = std::vector<int32_t>;

// `references[i]` holds the reference translations of `candidates[i]`; the
// entries past the candidates are not read. Returns a score in [0, 1]. Throws
// std::invalid_argument when there are fewer reference entries than
// candidates. The work is spread with parallel_for.
double bleu_score(const std::vector<TokenSequence>& candidates,
                  const std::vector<std::vector<TokenSequence>>& references);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_BLEU_SCORE_H_
