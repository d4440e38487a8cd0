/*
 * Reads the picture-to-reference table of validations.json into a std::map and lists its values in
 * key order. The image workloads pair these values with their image lists by index.
 */
#include "tarvo/workload/validation_table.h"

#include "base/asset_path.h"
#include "base/json_value.h"

namespace tarvo {

std::map<std::string, std::string> read_validation_table(base::AssetCache& cache,
                                                         const std::string& directory) {
  const std::string name = base::AssetPath(directory).join("validations.json").value();
  // The asset is parsed as text, and only the "validations" member is kept.
  base::JSONValue validations =
      base::JSONValue::parse_text(cache.get(name)->to_string()).object_get("validations");
  std::map<std::string, std::string> table;
  for (const std::string& key : validations.keys()) table[key] = validations.object_get(key).get_string();
  return table;
}

std::vector<std::string> reference_names(const std::map<std::string, std::string>& table) {
  // std::map orders std::string keys by char_traits<char>::lt, which
  // compares bytes as unsigned: byte order.
  std::vector<std::string> names;
  names.reserve(table.size());
  // Iterating the map yields values in key order, so index i here matches image i only if the keys
  // sort like the image list.
  for (const auto& entry : table) names.push_back(entry.second);
  return names;
}

}  // namespace tarvo
