/*
 * Implements an English-to-French translation workload. The constructor reads both vocabularies
 * from the asset manager. setup loads the model, then prepare_tensors checks the output, finds
 * each of the five inputs by its shape and checks element types. It then builds one set of
 * zero-filled buffers per English sentence and turns each French reference set into token ids.
 * run_iteration greedy-decodes every sentence, feeding each chosen token back into the target
 * input before the next run. validate logs candidates and references and returns bleu_score over
 * the translations and references.
 */
#include "tarvo/workload/machine_translation_workload.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/asset_manager.h"
#include "base/json_value.h"
#include "base/logging.h"
#include "base/string_util.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/workload/text_tokens.h"
#include "tarvo/workload/workload_factories.h"

namespace tarvo {

// The sentence pairs; the asset builder trains the model on the same pairs
// (tools/assets, machine_translation.py), and a test there compares them.
const std::vector<std::string> english_sentences = {
    "i dont want to live here anymore",
    "do you prefer blondes or brunettes",
    "i dont know whether ill be able to attend tomorrows meeting",
    "when did you arrive in boston",
    "she reads a book every night",
    "we are going to the beach tomorrow",
    "the train leaves at eight oclock",
    "can you help me carry these boxes",
    "my brother works in a small bakery",
    "it is very cold this morning",
    "where did you put my keys",
    "i would like a cup of tea please",
    "they have lived in paris for ten years",
    "he forgot his umbrella at the office",
    "please close the window before you leave",
    "our neighbours have a big black dog",
    "what time does the museum open",
    "i need to buy bread and milk",
    "the children are playing in the garden",
    "she speaks three languages fluently",
    "we missed the last bus home",
    "my phone battery is almost empty",
    "he always drinks coffee without sugar",
    "tom cooked dinner for the whole family",
    "i havent eaten lunch yet",
};

// Parallel to english_sentences: set b holds the accepted French translations of sentence b and
// becomes reference_tokens_[b].
const std::vector<std::vector<std::string>> sentence_sets = {
    {"je ne veux plus vivre ici"},
    {"preferezvous les blondes ou les deux"},
    {"je ne sais pas si je serai capable de assister a la reunion de demain"},
    {"quand estu arrive a boston"},
    {"elle lit un livre chaque soir"},
    {"nous allons a la plage demain"},
    {"le train part a huit heures"},
    {"peuxtu maider a porter ces boites"},
    {"mon frere travaille dans une petite boulangerie"},
    {"il fait tres froid ce matin"},
    {"ou astu mis mes cles"},
    {"je voudrais une tasse de the sil vous plait"},
    {"ils habitent a paris depuis dix ans"},
    {"il a oublie son parapluie au bureau"},
    {"ferme la fenetre avant de partir sil te plait"},
    {"nos voisins ont un gros chien noir"},
    {"a quelle heure ouvre le musee"},
    {"je dois acheter du pain et du lait"},
    {"les enfants jouent dans le jardin"},
    {"elle parle couramment trois langues"},
    {"nous avons rate le dernier bus pour rentrer"},
    {"la batterie de mon telephone est presque vide"},
    {"il boit toujours son cafe sans sucre"},
    {"tom a prepare le diner pour toute la famille"},
    {"je nai pas encore dine"},
};

namespace {

const char kDirectory[] = "workload/machine-translation/";

// Roles are found by these shapes alone; both padding masks share kMaskShape, so their order
// decides which is which.
const std::vector<int> kSourceShape = {1, MachineTranslationWorkload::kSourceLength};
const std::vector<int> kMaskShape = {1, 1, 1, MachineTranslationWorkload::kSourceLength};
const std::vector<int> kCombinedShape = {1, 1, MachineTranslationWorkload::kTargetLength,
                                         MachineTranslationWorkload::kTargetLength};
const std::vector<int> kTargetShape = {1, MachineTranslationWorkload::kTargetLength};

// A vocabulary file: {"1": word, "2": word, ...}; calls add(id, word) for
// ids 1 to the member count (a missing member gives "").
template <typename Add>
void read_vocabulary(const std::string& name, Add add) {
  // Reads through the process-wide asset manager, not the workload's own cache.
  base::JSONValue vocabulary = base::JSONValue::parse_asset(base::AssetManager::instance().get(name));
  const size_t count = vocabulary.size();
  // Ids run from 1 to the member count. For keys "1", "2" and "4", count is 3: id 3 gets "" and id
  // 4 is never read.
  for (size_t i = 1; i <= count; ++i) {
    base::JSONValue word = vocabulary.object_get(std::to_string(i));
    add(static_cast<int>(i), word.empty() ? std::string() : word.get_string());
  }
}

}  // namespace

std::vector<std::string> tokenize_sentence(const std::string& sentence) {
  return split_text_tokens(sentence, Apostrophe::kInWord);
}

// An unknown id adds an empty word but still its space, so there is one space per token. For
// example, {5, 999} with 5 -> "le" gives "le  ".
std::string detokenize(const TokenSequence& tokens, const std::map<int, std::string>& words) {
  std::string text;
  for (int32_t id : tokens) {
    auto word = words.find(id);
    if (word != words.end()) text += word->second;
    text += ' ';
  }
  return text;
}

MachineTranslationWorkload::MachineTranslationWorkload(int section_id, int workload_id,
                                                       const WorkloadSettings* settings)
    : InferenceWorkload(section_id, workload_id, settings, kDirectory) {
  // Word to id; a repeated word keeps the later id, and every missing member's "" maps to the last
  // such id.
  read_vocabulary(std::string(kDirectory) + "english_transformer_complex.json",
                  [&](int id, const std::string& word) { english_vocabulary_[word] = id; });
  // French is kept both ways: ids to words for detokenize, and words to ids for building
  // references.
  read_vocabulary(std::string(kDirectory) + "french_transformer_complex.json",
                  [&](int id, const std::string& word) {
                    french_words_[id] = word;
                    french_vocabulary_[word] = id;
                  });
}

MachineTranslationWorkload::~MachineTranslationWorkload() = default;

const ModelTable& MachineTranslationWorkload::models() const {
  // Ids 1221, 1222 and 1223 take the f32, f16 and quantized Transformer_complex files.
  static const ModelTable table = make_model_table(kDirectory, "Transformer_complex", 1221);
  return table;
}

bool MachineTranslationWorkload::setup() {
  // prepare_tensors needs interpreter_, so it runs only after the base setup succeeds.
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool MachineTranslationWorkload::prepare_tensors() {
  const std::vector<TensorDescription> inputs = interpreter_->input_descriptions();
  const std::vector<TensorDescription> outputs = interpreter_->output_descriptions();
  BASE_ASSERT(inputs.size() == 5);
  BASE_ASSERT(outputs.size() == 1);
  if (outputs.empty()) {
    LOG(ERROR) << "workload " << workload_id_ << ": the model has no output";
    return false;
  }
  if (!output_fits(outputs[0])) return false;
  find_input_roles(inputs);
  // Every run hands the model exactly the five role inputs.
  if (inputs.size() != 5) {
    LOG(ERROR) << "workload " << workload_id_ << ": the model has " << inputs.size() << " inputs, not 5";
    return false;
  }
  if (!input_types_fit(inputs)) return false;
  make_sentence_buffers(inputs, outputs[0]);
  make_reference_tokens();
  return true;
}

bool MachineTranslationWorkload::output_fits(const TensorDescription& output) const {
  // Decoding reads rows 0 to 48 of the V scores of a [1, T, V] output.
  const std::vector<int>& dims = output.shape();
  // decode reads row step of a [1, T, V] float32 output for every step below kMaxSteps, so T must
  // reach kMaxSteps.
  if (output.data_type() == kDataTypeFloat32 && dims.size() == 3 && dims[0] == 1 && dims[1] >= kMaxSteps &&
      dims[2] >= 1)
    return true;
  LOG(ERROR) << "workload " << workload_id_ << ": the output (element type " << output.data_type()
             << ", shape " << shape_text(dims) << ") is not float32 [1, T >= " << kMaxSteps << ", V]";
  return false;
}

// Matches each input by exact shape. The first mask-shaped input becomes the encoder mask, the
// second the decoder mask, and a third is ignored. A later input of another role's shape replaces
// the earlier index. Every role must be found, or TARVO_CHECK fails.
void MachineTranslationWorkload::find_input_roles(const std::vector<TensorDescription>& inputs) {
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::vector<int>& shape = inputs[i].shape();
    const int index = static_cast<int>(i);
    if (shape == kSourceShape) {
      input_buffer_index_ = index;
    } else if (shape == kMaskShape) {
      if (enc_padding_mask_index_ == -1) {
        enc_padding_mask_index_ = index;
      } else if (dec_padding_mask_index_ == -1) {
        dec_padding_mask_index_ = index;
      }
    } else if (shape == kCombinedShape) {
      combined_mask_buffer_index_ = index;
    } else if (shape == kTargetShape) {
      result_buffer_index_ = index;
    }
  }
  TARVO_CHECK(input_buffer_index_ != -1);
  TARVO_CHECK(enc_padding_mask_index_ != -1);
  TARVO_CHECK(dec_padding_mask_index_ != -1);
  TARVO_CHECK(combined_mask_buffer_index_ != -1);
  TARVO_CHECK(result_buffer_index_ != -1);
}

bool MachineTranslationWorkload::input_types_fit(const std::vector<TensorDescription>& inputs) const {
  // Token tensors (source and target) must be int32, and the three masks float32.
  const int kinds[][2] = {{input_buffer_index_, kDataTypeInt32},
                          {enc_padding_mask_index_, kDataTypeFloat32},
                          {dec_padding_mask_index_, kDataTypeFloat32},
                          {combined_mask_buffer_index_, kDataTypeFloat32},
                          {result_buffer_index_, kDataTypeInt32}};
  for (const auto& [index, type] : kinds) {
    const TensorDescription& input = inputs[static_cast<size_t>(index)];
    if (input.data_type() != type) {
      LOG(ERROR) << "workload " << workload_id_ << ": input " << index << " " << shape_text(input.shape())
                 << " has element type " << input.data_type() << ", not " << type;
      return false;
    }
  }
  return true;
}

void MachineTranslationWorkload::make_sentence_buffers(const std::vector<TensorDescription>& inputs,
                                                       const TensorDescription& output) {
  // One output buffer serves every sentence: each run overwrites it, and decode reads it straight
  // after.
  auto output_buffer = std::make_shared<TensorBuffer>(output, interpreter_.get());
  // Zero-filling leaves source padding as id 0 and every mask entry that fill_inputs skips as 0.
  auto zeroed = [&](int index) {
    auto buffer = std::make_shared<TensorBuffer>(inputs[static_cast<size_t>(index)], interpreter_.get());
    std::memset(buffer->data(), 0, static_cast<size_t>(buffer->bytes()));
    return buffer;
  };
  // One buffer per role per sentence, pushed together so index b in each vector belongs to
  // english_sentences[b].
  for (const std::string& sentence : english_sentences) {
    auto source = zeroed(input_buffer_index_);
    auto enc_mask = zeroed(enc_padding_mask_index_);
    auto combined = zeroed(combined_mask_buffer_index_);
    auto dec_mask = zeroed(dec_padding_mask_index_);
    auto target = zeroed(result_buffer_index_);
    fill_inputs(sentence, static_cast<int32_t*>(source->data()), source->count(),
                static_cast<float*>(enc_mask->data()), static_cast<float*>(dec_mask->data()),
                enc_mask->count(), static_cast<float*>(combined->data()));
    input_buffers_.push_back(std::move(source));
    enc_padding_masks_.push_back(std::move(enc_mask));
    combined_masks_.push_back(std::move(combined));
    dec_padding_masks_.push_back(std::move(dec_mask));
    result_buffers_.push_back(std::move(target));
    output_buffers_.push_back(output_buffer);
  }
}

// Cleared so that a repeated setup does not append a second copy; tokens missing from the French
// vocabulary or mapped to id 0 are dropped.
void MachineTranslationWorkload::make_reference_tokens() {
  reference_tokens_.clear();
  for (const std::vector<std::string>& sentence_set : sentence_sets) {
    BASE_ASSERT(sentence_set.size() >= 1);
    std::vector<TokenSequence>& references = reference_tokens_.emplace_back();
    for (const std::string& reference : sentence_set) {
      TokenSequence& ids = references.emplace_back();
      for (const std::string& token : tokenize_sentence(reference)) {
        auto entry = french_vocabulary_.find(token);
        if (entry != french_vocabulary_.end() && entry->second != 0) ids.push_back(entry->second);
      }
    }
  }
}

void MachineTranslationWorkload::fill_inputs(const std::string& sentence, int32_t* input, int64_t input_count,
                                             float* enc_mask, float* dec_mask, int64_t mask_count,
                                             float* combined) const {
  // The shapes were checked: 49 source ids, 49 mask values, 55 x 55.
  std::vector<std::string> words = tokenize_sentence(sentence);
  // Room for the two markers: a longer sentence keeps its first words.
  words.resize(std::min<size_t>(words.size(), static_cast<size_t>(input_count - 2)));
  // The assert below requires this start marker to be id 1.
  input[0] = kStartToken;
  for (size_t j = 0; j < words.size(); ++j) {
    auto entry = english_vocabulary_.find(base::to_lower(words[j]));
    // Words are lowercased before lookup, and a word not in the vocabulary becomes id 0.
    input[j + 1] = entry == english_vocabulary_.end() ? 0 : entry->second;
  }
  input[words.size() + 1] = kEndToken;
  BASE_ASSERT(input[0] == 1);

  // The end marker's position; every unknown word on the way is reported.
  int64_t max_index = 1;
  // Finds the end marker. For a 7-word sentence, the start is at 0, words at 1-7 and the end at 8,
  // so max_index is 8.
  while (max_index < input_count - 1 && input[max_index] != kEndToken) {
    BASE_ASSERT(input[max_index] != 0);
    ++max_index;
  }
  // Positions after the end marker are padding and get 1; with max_index 8, positions 9-48 are
  // set.
  for (int64_t k = max_index + 1; k < mask_count; ++k) {
    enc_mask[k] = 1.0f;
    dec_mask[k] = 1.0f;
  }
  for (int64_t row = 0; row < kTargetLength; ++row) {
    for (int64_t column = 0; column < kTargetLength; ++column) {
      // Zero where row <= max_index and column <= row, otherwise 1. With max_index 8, row 3 has
      // zeros in columns 0-3, and rows 9 onward are all 1.
      combined[row * kTargetLength + column] = row <= max_index && column <= row ? 0.0f : 1.0f;
    }
  }
}

bool MachineTranslationWorkload::run_iteration(int64_t& items) {
  // Cleared so validate sees only this iteration's translations.
  translations_.clear();
  BASE_ASSERT(interpreter_->input_descriptions().size() == 5);
  BASE_ASSERT(interpreter_->output_descriptions().size() == 1);
  bool ok = true;
  for (size_t b = 0; b < input_buffers_.size(); ++b) {
    TokenSequence translation;
    // A failed run ends its own sentence; the others are still decoded.
    if (!decode(b, translation)) ok = false;
    translations_.push_back(std::move(translation));
  }
  // Counts every sentence, even when some runs failed.
  items = static_cast<int64_t>(input_buffers_.size());
  return ok;
}

bool MachineTranslationWorkload::decode(size_t b, TokenSequence& translation) {
  // Reset because the previous iteration left its tokens here.
  int32_t* target = static_cast<int32_t*>(result_buffers_[b]->data());
  std::fill(target, target + kTargetLength, 0);
  target[0] = kStartToken;

  // Buffers go in the model's own input order, using the indices found by shape.
  std::vector<TensorBuffer*> inputs(5);
  inputs[static_cast<size_t>(input_buffer_index_)] = input_buffers_[b].get();
  inputs[static_cast<size_t>(enc_padding_mask_index_)] = enc_padding_masks_[b].get();
  inputs[static_cast<size_t>(combined_mask_buffer_index_)] = combined_masks_[b].get();
  inputs[static_cast<size_t>(dec_padding_mask_index_)] = dec_padding_masks_[b].get();
  inputs[static_cast<size_t>(result_buffer_index_)] = result_buffers_[b].get();
  const std::vector<TensorBuffer*> outputs = {output_buffers_[b].get()};

  // V, the vocabulary size, comes from the output's last dimension.
  const int64_t vocabulary = interpreter_->output_descriptions()[0].shape()[2];
  for (int step = 0; step < kMaxSteps; ++step) {
    // A failed run stops this sentence and keeps the tokens decoded so far.
    if (!interpreter_->run(inputs, outputs)) return false;
    int32_t token = 0;
    // A vocabulary of 1 has nothing to choose between, so the token stays 0.
    if (vocabulary >= 2) {
      // Step s reads row s of the [1, T, V] scores.
      const float* scores = static_cast<const float*>(outputs[0]->data()) + step * vocabulary;
      // max_element keeps the first of equal scores: the lowest id.
      token = static_cast<int32_t>(std::max_element(scores, scores + vocabulary) - scores);
    }
    // Writing the token into the target input lets the next run see the prefix decoded so far.
    target[step + 1] = token;
    // The end marker ends decoding and is never added to the translation.
    if (token == kEndToken) break;
    translation.push_back(token);
  }
  return true;
}

double MachineTranslationWorkload::validate() {
  // Bounded by both vectors, so a run that produced fewer translations logs only those.
  for (size_t b = 0; b < translations_.size() && b < reference_tokens_.size(); ++b) {
    LOG(INFO) << "candidate: " << detokenize(translations_[b], french_words_);
    for (const TokenSequence& reference : reference_tokens_[b]) {
      LOG(INFO) << "reference: " << detokenize(reference, french_words_);
    }
  }
  // Scores every candidate against its set of references.
  return bleu_score(translations_, reference_tokens_);
}

std::unique_ptr<Workload> machine_translation_factory(int section_id, int workload_id,
                                                      const WorkloadSettings* settings) {
  // Builds the workload from its section id, workload id and settings.
  return std::make_unique<MachineTranslationWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
