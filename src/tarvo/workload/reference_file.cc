/*
 * Reads and writes the {"reference": ...} layout. The reader finds a directory's validation.json
 * through the asset cache and returns only its "reference" member. The writer wraps an object in
 * that member and dumps it to a local file. The box helpers move a BoundingBox to and from the
 * four corner members of one entry.
 */
#include "tarvo/workload/reference_file.h"

#include <fstream>

#include "base/asset_path.h"

namespace tarvo {

std::string reference_file_name(const std::string& directory) {
  return base::AssetPath(directory).join("validation.json").value();
}

base::JSONValue read_reference_file(base::AssetCache& cache, const std::string& directory) {
  return base::JSONValue::parse_asset(cache.get(reference_file_name(directory))).object_get("reference");
}

void write_reference_file(const base::JSONValue& reference, const std::string& file_name) {
  base::JSONValue root = base::JSONValue::make_object();
  root.object_set("reference", reference);
  // std::ios::trunc drops any earlier content, so saving the same workload id again replaces the
  // file instead of appending to it.
  std::ofstream file(file_name, std::ios::trunc);
  file << root.dump();
}

BoundingBox read_box(const base::JSONValue& entry) {
  return {entry.object_get("x1").get_float(), entry.object_get("y1").get_float(),
          entry.object_get("x2").get_float(), entry.object_get("y2").get_float()};
}

void set_box(base::JSONValue& entry, const BoundingBox& box) {
  entry.object_set("x1", base::JSONValue::make_real(static_cast<double>(box.x1)));
  entry.object_set("y1", base::JSONValue::make_real(static_cast<double>(box.y1)));
  entry.object_set("x2", base::JSONValue::make_real(static_cast<double>(box.x2)));
  entry.object_set("y2", base::JSONValue::make_real(static_cast<double>(box.y2)));
}

}  // namespace tarvo
