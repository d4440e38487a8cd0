/*
 * Maps a workload id to the factory of its class, and answers null for any id outside the
 * catalogue.
 */
#include "tarvo/workload/workload_factories.h"

#include <map>

#include "tarvo/workload_id.h"

namespace tarvo {

WorkloadFactory workload_factory(int workload_id) {
  // Keyed by the id without its precision digit.
  static const std::map<int, WorkloadFactory> factories = {
      {111, image_classification_factory}, {112, image_segmentation_factory},
      {113, pose_estimation_factory},      {114, object_detection_factory},
      {115, face_detection_factory},       {116, depth_estimation_factory},
      {117, style_transfer_factory},       {118, image_super_resolution_factory},
      {121, text_classification_factory},  {122, machine_translation_factory},
  };
  if (all_workload_ids().count(workload_id) == 0) return nullptr;
  // The catalogue check comes first, so at never throws. Dividing by 10 drops the precision digit:
  // for example 1213 / 10 = 121, the text classification factory.
  return factories.at(workload_id / 10);
}

}  // namespace tarvo
