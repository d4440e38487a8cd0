// Stand-in factories for the workload classes not built yet. When a class is
// built, its factory is defined beside it and its line here goes.

#include <memory>
#include <string>

#include "base/logging.h"
#include "tarvo/workload/workload.h"
#include "tarvo/workload/workload_factories.h"
#include "tarvo/workload_id.h"

namespace tarvo {
namespace {

// A workload this build cannot run: setup fails, so the driver records the
// workload as aborted and never runs it; nothing looks measured.
class PendingWorkload : public Workload {
 public:
  using Workload::Workload;

  bool setup() override {
    LOG(ERROR) << "workload " << workload_id() << " (" << workload_name(workload_id())
               << ") is not available in this build";
    return false;
  }
  bool run_iteration(int64_t& items) override {
    items = 0;
    return false;
  }
  double validate() override { return 0.0; }
  bool is_inference() const override { return false; }
};

}  // namespace

#define TARVO_PENDING_FACTORY(name, directory)                                                          \
  std::unique_ptr<Workload> name(int section_id, int workload_id, const WorkloadSettings* settings) { \
    return std::make_unique<PendingWorkload>(section_id, workload_id, settings, directory);           \
  }

TARVO_PENDING_FACTORY(pose_estimation_factory, "workload/pose-estimation/")

#undef TARVO_PENDING_FACTORY

}  // namespace tarvo
