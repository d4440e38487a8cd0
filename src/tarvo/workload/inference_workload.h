// InferenceWorkload: the base of every workload that runs a model.
//
// On construction it reads every picture, JSON and text file of the
// workload's asset directory into the workload's asset cache. Its setup names
// the model of the chosen framework and precision through the workload's
// model table (or takes the user's model file), creates the interpreter and
// loads the model; the concrete workload's setup calls it first and then
// prepares its tensors from the interpreter's descriptions.
//
// Model tables follow one rule from the workload's base name B:
//
//   framework          SP (digit 1)      HP (digit 2)      Q (digit 3)
//   1 TensorFlow Lite  B_f32.tflite      B_f16.tflite      B_i8.tflite
//   2 Core ML          B_f32.mlmodelc    B_f16.mlmodelc    B_i8.mlmodelc
//   3 ONNX             B_f32.onnx        B_f16.onnx        B_i8_QDQ.onnx
//   4 OpenVINO         B_f32.onnx        B_f16.onnx        B_i8.xml
//
// each name joined to the workload's directory.

#ifndef TARVO_WORKLOAD_INFERENCE_WORKLOAD_H_
#define TARVO_WORKLOAD_INFERENCE_WORKLOAD_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/asset_cache.h"
#include "tarvo/inference/interpreter.h"
#include "tarvo/workload/workload.h"

namespace tarvo {

// Framework id to workload id to model asset name.
using ModelTable = std::unordered_map<int, std::unordered_map<int, std::string>>;

// The model table of a workload by the rule above: `directory` and the base
// name, for the three ids from `single_precision_id` on.
ModelTable make_model_table(const std::string& directory, const std::string& base_name,
                            int single_precision_id);

// The strings of the array `array_name` of the JSON object in the asset
// `asset_name` (read through `cache`); a null element gives "". An empty
// array throws std::invalid_argument "json file <asset> does not contain an
// array named <array>"; the asset and JSON layers throw their own
// std::runtime_error for a missing asset, bad JSON, a missing member or an
// element that is not a string.
std::vector<std::string> read_json_string_array(base::AssetCache& cache, const std::string& asset_name,
                                                const std::string& array_name);

class InferenceWorkload : public Workload {
 public:
  // Runs the Workload constructor and prefetches the directory's pictures
  // (.jpeg .jpg .png), JSON and text files. A directory asset that cannot be
  // read throws the asset layer's std::runtime_error.
  InferenceWorkload(int section_id, int workload_id, const WorkloadSettings* settings,
                    const std::string& dir);
  ~InferenceWorkload() override;

  // Creates and initializes the interpreter. False, with an ERROR record,
  // when no model can be named for the framework and workload, the archives
  // hold no such model, or the framework has no interpreter in this build;
  // otherwise the interpreter's initialize (whose failures are exceptions).
  [[nodiscard]] bool setup() override;
  void finish() override {}
  bool is_inference() const override { return true; }

  // This workload's model table, a function-local static of each class.
  virtual const ModelTable& models() const = 0;
  // The model asset for the settings' framework and this workload's id; ""
  // when the table has none.
  virtual std::string model_name() const;
  // "labels" of labels.json and "images" of images.json in the directory.
  virtual std::vector<std::string> labels();
  virtual std::vector<std::string> images();

 protected:
  std::unique_ptr<Interpreter> interpreter_;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_INFERENCE_WORKLOAD_H_
