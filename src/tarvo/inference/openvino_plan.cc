/*
 * Implements the OpenVINO decisions over an OpenVINOProbe, together with the model-file handling.
 * Discovery keeps every reported device in ids and full_names and sorts their indices into CPU,
 * GPU and NPU lists. The compile plan derives the device, precision hint and NPU settings from the
 * probe's answers. OpenVINOModelFiles writes asset-backed models into a mkdtemp directory and
 * removes it if construction fails or when the object is destroyed.
 */
#include "tarvo/inference/openvino_plan.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "base/asset_manager.h"
#include "base/file_path.h"
#include "base/logging.h"
#include "base/path_util.h"
#include "base/platform_directory.h"
#include "base/string_util.h"

namespace tarvo {
namespace {

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

OpenVINODevices discover_openvino_devices(OpenVINOProbe& probe) {
  OpenVINODevices devices;
  devices.ids = probe.available_devices();
  for (size_t i = 0; i < devices.ids.size(); ++i) {
    const std::string& id = devices.ids[i];
    devices.full_names.push_back(probe.full_device_name(id));
    const int index = static_cast<int>(i);
    // Tested in order, so an id matching several names lands only in the first list. For example,
    // ids {"CPU", "GPU.0", "NPU"} give cpu {0}, gpu {1} only if its full name contains Intel, and
    // npu {2} only if its driver passes.
    if (id.find("CPU") != std::string::npos) {
      devices.cpu.push_back(index);
    } else if (id.find("GPU") != std::string::npos) {
      if (devices.full_names.back().find("Intel") != std::string::npos) devices.gpu.push_back(index);
    } else if (id.find("NPU") != std::string::npos) {
      if (probe.npu_driver_version(id) >= kMinimumNpuDriverVersion) devices.npu.push_back(index);
    }
  }
  return devices;
}

const char* openvino_element_type(int data_type) {
  switch (data_type) {
    case kDataTypeFloat32:
      return "f32";
    case kDataTypeInt32:
      return "i32";
    case kDataTypeFloat16:
      return "f16";
    case kDataTypeInt8:
      return "i8";
    default:
      throw std::invalid_argument(fmt::format("No OpenVINO element type for DataType {}", data_type));
  }
}

int data_type_of_openvino_element(std::string_view element_type) {
  if (element_type == "f32") return kDataTypeFloat32;
  if (element_type == "i32") return kDataTypeInt32;
  if (element_type == "f16") return kDataTypeFloat16;
  if (element_type == "i8") return kDataTypeInt8;
  BASE_ASSERT(false);
  return 0;
}

OpenVINOCompilePlan plan_openvino_compile(OpenVINOProbe& probe, int data_type, const std::string& device,
                                          const std::optional<std::string>& cpu_device) {
  OpenVINOCompilePlan plan;
  plan.device = device;
  // Only float32 consults capabilities. For example, an NPU without "FP32" and a cpu_device of
  // "CPU" gives plan.device "CPU", and the flags below then follow the fallback: is_npu is false
  // and there is no NPU config.
  if (data_type == kDataTypeFloat32 && !contains(probe.optimization_capabilities(device), "FP32")) {
    LOG(WARNING) << "Using fallback device";
    if (!cpu_device)
      throw std::runtime_error(
          fmt::format("{} cannot run float32 models and OpenVINO has no CPU device", device));
    plan.device = *cpu_device;
  }
  if (data_type == kDataTypeFloat32) plan.precision_hint = "f32";
  if (data_type == kDataTypeFloat16) plan.precision_hint = "f16";
  plan.is_npu = base::starts_with(plan.device, "NPU");
  plan.is_gpu = base::starts_with(plan.device, "GPU");
  if (plan.is_npu) {
    plan.compile_config = {{"NPU_COMPILATION_MODE_PARAMS", "performance-hint-override=latency"},
                           {"NPU_COMPILER_TYPE", "DRIVER"}};
    // Asks the generic "NPU" device for its property list, not plan.device.
    plan.npu_turbo = contains(probe.supported_properties("NPU"), "NPU_TURBO");
  }
  return plan;
}

OpenVINOModelFiles::OpenVINOModelFiles(const InterpreterOptions& options) {
  // A given path wins: nothing is written and directory_ stays empty, so the destructor removes
  // nothing.
  if (!options.model_path.empty()) {
    model_path_ = options.model_path;
    return;
  }
  // Fetched before anything is made on disk: a missing asset leaves nothing.
  const std::string& asset = options.model_asset;
  base::AssetManager::instance().get(asset);

  std::string templ =
      base::FilePath::join(base::platform_directory(base::kTemporaryDirectory), "orvalis-openvino.XXXXXX");
  // mkdtemp replaces the XXXXXX in place, so after success templ holds the real directory path.
  if (::mkdtemp(templ.data()) == nullptr) {
    int error = errno;
    throw std::runtime_error(
        fmt::format("Unable to make a directory for the model files ({}): {}", templ, std::strerror(error)));
  }
  // Recorded before any write so that the catch path below can remove the directory.
  directory_ = templ;
  // For example, asset "models/net.xml" is written as <directory>/net.xml.
  const std::string file_name = base::path_util::basename(asset);
  model_path_ = base::FilePath::join(directory_, file_name);
  try {
    write_asset(asset, file_name);
    if (base::path_util::extension(asset) == ".xml") {
      // An IR model's weights sit beside it under the same stem.
      const std::string weights = base::path_util::stem(asset) + ".bin";
      // For example, "models/net.xml" takes its weights from asset "models/net.bin", while a bare
      // "net.xml" takes them from "net.bin"; both are written as <directory>/net.bin.
      const bool in_folder = asset.find('/') != std::string::npos;
      write_asset(in_folder ? base::path_util::join(base::path_util::dirname(asset), weights) : weights,
                  weights);
    }
  } catch (...) {
    // The destructor does not run for an unfinished constructor, so the directory and any partial
    // files are removed here before rethrowing.
    remove_directory();
    throw;
  }
}

OpenVINOModelFiles::~OpenVINOModelFiles() { remove_directory(); }

void OpenVINOModelFiles::remove_directory() {
  if (directory_.empty()) return;
  // The error code swallows failures so that removal never throws from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void OpenVINOModelFiles::write_asset(const std::string& asset_name, const std::string& file_name) {
  std::shared_ptr<base::Asset> asset = base::AssetManager::instance().get(asset_name);
  const std::string path = base::FilePath::join(directory_, file_name);
  // trunc overwrites any existing file with this name.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(asset->data()), asset->size());
  out.close();
  // Checked after close, so a failure in the write or in the flush on close both throw.
  if (!out) throw std::runtime_error(fmt::format("Unable to write the model file \"{}\"", path));
}

}  // namespace tarvo
