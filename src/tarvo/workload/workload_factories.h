// The factories of the ten workload classes. Each makes a new workload of its
// class from the section id, the workload id and the driver's settings (not
// owned; they outlive the workload) and serves the three ids of its workload
// in the factory table (workload_factory). A constructor's exception passes
// on. Each factory is defined beside its workload class.

#ifndef TARVO_WORKLOAD_WORKLOAD_FACTORIES_H_
#define TARVO_WORKLOAD_WORKLOAD_FACTORIES_H_

#include <memory>

#include "tarvo/workload/workload.h"
#include "tarvo/workload_settings.h"

namespace tarvo {

using WorkloadFactory = std::unique_ptr<Workload> (*)(int section_id, int workload_id,
                                                      const WorkloadSettings* settings);

std::unique_ptr<Workload> image_classification_factory(int section_id, int workload_id,
                                                       const WorkloadSettings* settings);
std::unique_ptr<Workload> image_segmentation_factory(int section_id, int workload_id,
                                                     const WorkloadSettings* settings);
std::unique_ptr<Workload> pose_estimation_factory(int section_id, int workload_id,
                                                  const WorkloadSettings* settings);
std::unique_ptr<Workload> object_detection_factory(int section_id, int workload_id,
                                                   const WorkloadSettings* settings);
std::unique_ptr<Workload> face_detection_factory(int section_id, int workload_id,
                                                 const WorkloadSettings* settings);
std::unique_ptr<Workload> depth_estimation_factory(int section_id, int workload_id,
                                                   const WorkloadSettings* settings);
std::unique_ptr<Workload> style_transfer_factory(int section_id, int workload_id,
                                                 const WorkloadSettings* settings);
std::unique_ptr<Workload> image_super_resolution_factory(int section_id, int workload_id,
                                                         const WorkloadSettings* settings);
std::unique_ptr<Workload> text_classification_factory(int section_id, int workload_id,
                                                      const WorkloadSettings* settings);
std::unique_ptr<Workload> machine_translation_factory(int section_id, int workload_id,
                                                      const WorkloadSettings* settings);

// The factory of the workload's class; null for an id not in the catalogue
// (workload_id.h).
WorkloadFactory workload_factory(int workload_id);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_WORKLOAD_FACTORIES_H_
