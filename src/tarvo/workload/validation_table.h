// "validations.json": the reference pictures of image segmentation and of
// the image-to-image workloads (depth estimation, style transfer,
// super-resolution).
//
//   {"validations": {"<picture asset>": "<reference picture asset>", ...}}
//
// Pictures and references are paired by position: the reference of the
// picture at index i of a workload's image list is the value at index i
// when the values are taken in ascending byte order of their keys. No key
// is looked up, so the keys must sort in the order of the image list.

#ifndef TARVO_WORKLOAD_VALIDATION_TABLE_H_
#define TARVO_WORKLOAD_VALIDATION_TABLE_H_

#include <map>
#include <string>
#include <vector>

#include "base/asset_cache.h"

namespace tarvo {

// The members of "validations" in `directory`'s validations.json, key to
// value (a JSON null value gives ""). The asset and JSON layers throw their
// std::runtime_error for a missing file, text that is not JSON, a missing
// "validations" object or a value that is not a string.
std::map<std::string, std::string> read_validation_table(base::AssetCache& cache,
                                                         const std::string& directory);

// The table's values in ascending byte order of their keys.
std::vector<std::string> reference_names(const std::map<std::string, std::string>& table);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_VALIDATION_TABLE_H_
