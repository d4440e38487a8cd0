// MachineTranslationWorkload: workloads 1221 (SP), 1222 (HP) and 1223 (Q).
//
// An encoder-decoder Transformer ("Transformer_complex") translates a
// built-in set of 25 English sentences into French. Setup prepares the
// model's five inputs for every sentence once; the inputs are told apart by
// their shapes:
//
//   [1, 49]           source ids: 1, the word ids (0 for a word the English
//                     vocabulary lacks), 2, zeros
//   [1, 1, 1, 49]     encoder padding mask (the first input of this shape):
//                     0.0 up to the end marker, 1.0 after it
//   [1, 1, 1, 49]     decoder padding mask (the second): the same values
//   [1, 1, 55, 55]    combined mask: row k up to the end marker's position
//                     is 0.0 in columns 0..k and 1.0 after; later rows 1.0
//   [1, 55]           target ids: 1, then the tokens decoded so far
//
// and the one output [1, T, V] (float32, T at least 49) scores every French
// id at every target position. One timed iteration decodes every sentence
// greedily: at step i it runs the model, takes the best score of row i (the
// lowest id on a tie; token 0 when V is 1) as the next token and writes it
// to target position i + 1; token 2 ends the sentence, at most 49 runs a
// sentence. Validation is the BLEU score (bleu_score) of the translations'
// ids against the built-in references.
//
// Setup refuses (false, with an ERROR record) a model whose output is not
// float32 [1, T >= 49, V >= 1], a role input of the wrong element type
// (ids int32, masks float32) and a model with more than five inputs; a
// missing role throws tarvo::CheckException. A sentence of more than 47
// words keeps its first 47.

#ifndef TARVO_WORKLOAD_MACHINE_TRANSLATION_WORKLOAD_H_
#define TARVO_WORKLOAD_MACHINE_TRANSLATION_WORKLOAD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/bleu_score.h"
#include "tarvo/workload/inference_workload.h"

namespace tarvo {

// The built-in sentence set: the English sentences and, for each, its
// French references (one each). Built before main, read-only.
extern const std::vector<std::string> english_sentences;
extern const std::vector<std::vector<std::string>> sentence_sets;

// The tokens of a sentence: white space separates words, punctuation other
// than the apostrophe is a token of its own; case is kept.
std::vector<std::string> tokenize_sentence(const std::string& sentence);
// Each id's word (an id without one gives ""), each followed by one blank.
std::string detokenize(const TokenSequence& tokens, const std::map<int, std::string>& words);

class MachineTranslationWorkload : public InferenceWorkload {
 public:
  static constexpr int32_t kStartToken = 1;
  static constexpr int32_t kEndToken = 2;
  static constexpr int kSourceLength = 49;
  static constexpr int kTargetLength = 55;
  static constexpr int kMaxSteps = 49;

  // Reads the English and French vocabularies. The asset and JSON layers'
  // std::runtime_error passes on.
  MachineTranslationWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~MachineTranslationWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;
  const ModelTable& models() const override;

 protected:
  // The part of setup after the interpreter is loaded.
  [[nodiscard]] bool prepare_tensors();

  int input_buffer_index_ = -1;
  int enc_padding_mask_index_ = -1;
  int dec_padding_mask_index_ = -1;
  int combined_mask_buffer_index_ = -1;
  int result_buffer_index_ = -1;

  std::map<std::string, int> english_vocabulary_;
  std::map<std::string, int> french_vocabulary_;
  std::map<int, std::string> french_words_;

  std::vector<std::shared_ptr<TensorBuffer>> input_buffers_;
  std::vector<std::shared_ptr<TensorBuffer>> enc_padding_masks_;
  std::vector<std::shared_ptr<TensorBuffer>> combined_masks_;
  std::vector<std::shared_ptr<TensorBuffer>> dec_padding_masks_;
  std::vector<std::shared_ptr<TensorBuffer>> result_buffers_;
  std::vector<std::shared_ptr<TensorBuffer>> output_buffers_;
  std::vector<TokenSequence> translations_;
  std::vector<std::vector<TokenSequence>> reference_tokens_;

 private:
  // The steps of prepare_tensors. Whether the output is float32 [1, T >= 49,
  // V] (an ERROR record when not).
  bool output_fits(const TensorDescription& output) const;
  // The five index members from the inputs' shapes; a role without an input
  // throws tarvo::CheckException naming its index member.
  void find_input_roles(const std::vector<TensorDescription>& inputs);
  // Whether each role's element type is the one the workload writes (an
  // ERROR record when not).
  bool input_types_fit(const std::vector<TensorDescription>& inputs) const;
  // The five input buffers of every sentence, filled, and the one output
  // buffer they share.
  void make_sentence_buffers(const std::vector<TensorDescription>& inputs, const TensorDescription& output);
  // The French references as token ids, words outside the vocabulary left
  // out.
  void make_reference_tokens();
  // Source ids and masks of one sentence into zeroed buffers.
  void fill_inputs(const std::string& sentence, int32_t* input, int64_t input_count, float* enc_mask,
                   float* dec_mask, int64_t mask_count, float* combined) const;
  // Greedy decoding of sentence b; false when a run failed.
  bool decode(size_t b, TokenSequence& translation);
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_MACHINE_TRANSLATION_WORKLOAD_H_
