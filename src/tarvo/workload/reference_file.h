// "validation.json": the stored references of the workloads that judge
// their predictions against a JSON list (image classification, pose
// estimation, object and face detection, text classification), and the
// validation file of the same layout that each writes when asked, so that a
// saved file can serve as a reference file:
//
//   {"reference": {"<picture or review>": <the workload's entries>, ...}}
//
// A detection entry holds its box as the members "x1", "y1", "x2", "y2".

#ifndef TARVO_WORKLOAD_REFERENCE_FILE_H_
#define TARVO_WORKLOAD_REFERENCE_FILE_H_

#include <string>

#include "base/asset_cache.h"
#include "base/json_value.h"
#include "tarvo/workload/detection_geometry.h"

namespace tarvo {

// The asset name of `directory`'s "validation.json".
std::string reference_file_name(const std::string& directory);

// The member "reference" of `directory`'s "validation.json", fetched through
// `cache`. The asset and JSON layers' std::runtime_error passes on for a
// missing file, text that is not JSON or no "reference".
base::JSONValue read_reference_file(base::AssetCache& cache, const std::string& directory);

// Writes {"reference": `reference`} as JSONValue::dump gives it, nothing
// appended, to `file_name` in the current directory, replacing a file of
// that name. A failed open or write is not reported.
void write_reference_file(const base::JSONValue& reference, const std::string& file_name);

// The "reference" object of `lists`, a map of picture (or review) to a list
// of items: for each of its names, in the map's order, the array of
// `entry_of(item)` for its items in their order.
template <typename Map, typename EntryOf>
base::JSONValue reference_lists(const Map& lists, EntryOf&& entry_of) {
  base::JSONValue reference = base::JSONValue::make_object();
  for (const auto& [name, items] : lists) {
    base::JSONValue entries = base::JSONValue::make_array();
    for (const auto& item : items) entries.array_append(entry_of(item));
    reference.object_set(name, entries);
  }
  return reference;
}

// The box of a detection entry, its members read as floats; the JSON
// layer's std::runtime_error passes on for a missing or non-numeric one.
BoundingBox read_box(const base::JSONValue& entry);

// Sets the box members of a detection entry, in the order x1, y1, x2, y2,
// each widened to double.
void set_box(base::JSONValue& entry, const BoundingBox& box);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_REFERENCE_FILE_H_
