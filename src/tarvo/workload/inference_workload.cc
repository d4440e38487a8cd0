/*
 * Holds the shared code of the model-running workloads: a builder for the
 * framework-to-workload-to-file tables, a reader for JSON string lists, and the InferenceWorkload
 * base. Construction only prefetches data files. setup turns the settings into InterpreterOptions
 * and picks the model: the settings' model_path when given, otherwise the subclass table through
 * the virtual model_name and models. It then creates the interpreter and initializes it.
 * Subclasses call setup before touching interpreter_.
 */
#include "tarvo/workload/inference_workload.h"

#include <stdexcept>

#include "base/asset_path.h"
#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/workload_id.h"

namespace tarvo {
namespace {

// The files a workload reads besides its model.
const char kPrefetchPattern[] = ".*\\.(jpeg|jpg|json|png|txt)$";

}  // namespace

// For each of the four frameworks, ids single_precision_id, +1 and +2 get that framework's f32,
// f16 and quantized names. For example, 1221 gives 1221 f32, 1222 f16 and 1223 quantized. ONNX and
// OpenVINO share the two float file names and differ only in the quantized one.
ModelTable make_model_table(const std::string& directory, const std::string& base_name,
                            int single_precision_id) {
  struct Framework {
    int id;
    const char* suffixes[3];
  };
  static constexpr Framework kFrameworks[] = {
      {kFrameworkTensorFlowLite, {"_f32.tflite", "_f16.tflite", "_i8.tflite"}},
      {kFrameworkCoreML, {"_f32.mlmodelc", "_f16.mlmodelc", "_i8.mlmodelc"}},
      {kFrameworkONNX, {"_f32.onnx", "_f16.onnx", "_i8_QDQ.onnx"}},
      {kFrameworkOpenVINO, {"_f32.onnx", "_f16.onnx", "_i8.xml"}},
  };
  const base::AssetPath dir(directory);
  ModelTable table;
  for (const Framework& framework : kFrameworks) {
    // operator[] creates the inner map on first use of the framework id.
    auto& models = table[framework.id];
    for (int p = 0; p < 3; ++p)
      models[single_precision_id + p] = dir.join(base_name + framework.suffixes[p]).value();
  }
  return table;
}

std::vector<std::string> read_json_string_array(base::AssetCache& cache, const std::string& asset_name,
                                                const std::string& array_name) {
  base::JSONValue root = base::JSONValue::parse_asset(cache.get(asset_name));
  base::JSONValue array = root.object_get(array_name);
  const size_t n = array.size();
  // An empty array throws here, so a caller that gets a result always has at least one string.
  if (n == 0) {
    throw std::invalid_argument("json file " + asset_name + " does not contain an array named " + array_name);
  }
  std::vector<std::string> strings;
  strings.reserve(n);
  for (size_t i = 0; i < n; ++i) strings.push_back(array.array_get(i).get_string());
  return strings;
}

InferenceWorkload::InferenceWorkload(int section_id, int workload_id, const WorkloadSettings* settings,
                                     const std::string& dir)
    : Workload(section_id, workload_id, settings, dir) {
  // The pattern matches no model extensions (.tflite, .onnx, .xml, .mlmodelc), so models are not
  // read into the cache here.
  assets_.prefetch(directory_ + kPrefetchPattern);
}

InferenceWorkload::~InferenceWorkload() = default;

// A non-empty settings model_path skips the table, and model_name is then never called; the
// archive check applies only to table names.
bool InferenceWorkload::setup() {
  InterpreterOptions options;
  options.framework = settings_->framework_id;
  options.backend = settings_->backend_id;
  options.device = settings_->device_index;
  // The data type comes from the workload id, not from the settings.
  options.data_type = workload_data_type(workload_id_);
  options.cores = settings_->cores;

  if (!settings_->model_path.empty()) {
    options.model_path = settings_->model_path;
  } else {
    std::string name = model_name();
    if (name.empty()) {
      LOG(ERROR) << "workload " << workload_id_ << " has no model for framework " << options.framework;
      return false;
    }
    // Core ML names skip the archive check, so a Core ML setup with no such asset still reaches
    // create_interpreter.
    if (options.framework != kFrameworkCoreML && !asset_manager_->has(name)) {
      LOG(ERROR) << "workload " << workload_id_ << ": the archives hold no model \"" << name << "\"";
      return false;
    }
    options.model_asset = name;
  }

  // A null interpreter means the framework has no interpreter in this build; that is reported
  // apart from a failed initialize.
  interpreter_ = create_interpreter(options);
  if (interpreter_ == nullptr) {
    LOG(ERROR) << "workload " << workload_id_ << ": framework " << options.framework
               << " has no interpreter in this build";
    return false;
  }
  return interpreter_->initialize();
}

// Two lookups, by framework id and then by workload id; a miss at either gives "". For example,
// framework 5, or workload 1111 in a 1211-1213 table.
std::string InferenceWorkload::model_name() const {
  const ModelTable& table = models();
  auto framework = table.find(settings_->framework_id);
  if (framework == table.end()) return "";
  auto model = framework->second.find(workload_id_);
  return model == framework->second.end() ? std::string() : model->second;
}

std::vector<std::string> InferenceWorkload::labels() {
  // The path is directory_ plus labels.json, read through this workload's own cache rather than
  // the asset manager.
  return read_json_string_array(assets_, base::AssetPath(directory_).join("labels.json").value(), "labels");
}

std::vector<std::string> InferenceWorkload::images() {
  return read_json_string_array(assets_, base::AssetPath(directory_).join("images.json").value(), "images");
}

}  // namespace tarvo
