// The catalogue of benchmark sections and workloads: their ids, display
// names and the precision a workload id stands for. The factory table that
// turns a workload id into a new workload is workload/workload_factories.h.
//
// A workload id has four digits; the last is the precision digit: 1 single
// precision ("SP"), 2 half precision ("HP"), 3 quantized ("Q"). The three ids
// of one workload differ only in that digit:
//
//   1111-1113 Image Classification     1161-1163 Depth Estimation
//   1121-1123 Image Segmentation       1171-1173 Style Transfer
//   1131-1133 Pose Estimation          1181-1183 Image Super-Resolution
//   1141-1143 Object Detection         1211-1213 Text Classification
//   1151-1153 Face Detection           1221-1223 Machine Translation
//
// The one section is 1, "AI", holding all 30. The tables are built on first
// use and never change; any thread may read them.

#ifndef TARVO_WORKLOAD_ID_H_
#define TARVO_WORKLOAD_ID_H_

#include <set>
#include <string>

#include "tarvo/inference/data_type.h"

namespace tarvo {

// {1}.
const std::set<int>& section_ids();
// The 30 workload ids, ascending.
const std::set<int>& all_workload_ids();
// The workload ids of a section (for section 1 the same set as
// all_workload_ids). Any other section throws std::out_of_range naming it.
const std::set<int>& workload_ids(int section_id);

bool is_valid_section(int section_id);
// True when the section is valid and holds the id.
bool is_valid_workload(int section_id, int workload_id);

// The precision of a workload id, from its precision digit (id % 10, with the
// id's sign). A digit other than 1, 2 or 3 throws tarvo::CheckException
// "false".
DataType workload_data_type(int workload_id);
bool is_single_precision(int workload_id);
bool is_half_precision(int workload_id);
bool is_quantized(int workload_id);

// Display names; "" for an id not in the catalogue.
std::string section_name(int section_id);
std::string workload_name(int workload_id);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_ID_H_
