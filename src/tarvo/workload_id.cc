/*
 * Builds the workload catalogue once, on first use, by expanding each entry of kWorkloads into
 * three ids, one per precision digit. Each id gets a name carrying its precision suffix. The
 * lookups then read the shared set and map. Precision queries take only the id's last digit and
 * never consult the catalogue, so they also answer for ids that are not listed.
 */
#include "tarvo/workload_id.h"

#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "tarvo/error.h"

namespace tarvo {
namespace {

constexpr int kSectionAI = 1;

// One workload: the id of its single-precision form (the other two follow
// it) and its name.
struct WorkloadEntry {
  int first_id;
  const char* name;
};

constexpr WorkloadEntry kWorkloads[] = {
    {1111, "Image Classification"}, {1121, "Image Segmentation"},     {1131, "Pose Estimation"},
    {1141, "Object Detection"},     {1151, "Face Detection"},         {1161, "Depth Estimation"},
    {1171, "Style Transfer"},       {1181, "Image Super-Resolution"}, {1211, "Text Classification"},
    {1221, "Machine Translation"},
};

// Name suffix and data type of precision digits 1, 2 and 3.
constexpr const char* kPrecisionNames[] = {"SP", "HP", "Q"};
constexpr DataType kPrecisionTypes[] = {kDataTypeFloat32, kDataTypeFloat16, kDataTypeInt8};

struct Catalogue {
  std::set<int> ids;
  std::map<int, std::string> names;
};

const Catalogue& catalogue() {
  // The function-local static is initialized by a lambda; C++ runs that once, even with concurrent
  // first callers.
  static const Catalogue table = [] {
    Catalogue c;
    for (const WorkloadEntry& entry : kWorkloads) {
      for (int digit = 1; digit <= 3; ++digit) {
        // For first_id 1211, digits 1 to 3 give 1211, 1212 and 1213, named "Text Classification
        // (SP)", "(HP)" and "(Q)".
        int id = entry.first_id - 1 + digit;
        c.ids.insert(id);
        c.names.emplace(id, fmt::format("{} ({})", entry.name, kPrecisionNames[digit - 1]));
      }
    }
    return c;
  }();
  return table;
}

// The precision digit of an id, checked to be 1, 2 or 3.
int precision_digit(int workload_id) {
  // The remainder keeps the id's sign, so -1111 gives -1 and 1110 gives 0; both fail the check,
  // which throws rather than returning.
  int digit = workload_id % 10;
  if (digit < 1 || digit > 3) TARVO_CHECK(false);
  return digit;
}

}  // namespace

const std::set<int>& section_ids() {
  static const std::set<int> ids = {kSectionAI};
  return ids;
}

const std::set<int>& all_workload_ids() { return catalogue().ids; }

const std::set<int>& workload_ids(int section_id) {
  // Only section 1 exists; the message names the rejected id.
  if (section_id != kSectionAI) throw std::out_of_range(fmt::format("unknown section id {}", section_id));
  return all_workload_ids();
}

bool is_valid_section(int section_id) { return section_id == kSectionAI; }

bool is_valid_workload(int section_id, int workload_id) {
  return is_valid_section(section_id) && all_workload_ids().count(workload_id) != 0;
}

DataType workload_data_type(int workload_id) { return kPrecisionTypes[precision_digit(workload_id) - 1]; }
bool is_single_precision(int workload_id) { return precision_digit(workload_id) == 1; }
bool is_half_precision(int workload_id) { return precision_digit(workload_id) == 2; }
bool is_quantized(int workload_id) { return precision_digit(workload_id) == 3; }

std::string section_name(int section_id) { return section_id == kSectionAI ? "AI" : ""; }

std::string workload_name(int workload_id) {
  const auto& names = catalogue().names;
  auto it = names.find(workload_id);
  return it == names.end() ? std::string() : it->second;
}

}  // namespace tarvo
