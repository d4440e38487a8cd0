#include "tarvo/console/ministat_output_delegate.h"

#include <locale>
#include <sstream>

#include "tarvo/document/workload_node.h"

namespace tarvo {

void MinistatOutputDelegate::workload_finish(WorkloadNode* node) {
  if (!node) return;
  const auto& runtimes = node->runtimes();
  const auto& work = node->work();
  // The first iteration warms up; a decoded node may hold fewer work counts.
  for (size_t i = 1; i < runtimes.size() && i < work.size(); ++i) {
    std::ostringstream rate;
    rate.imbue(std::locale::classic());
    rate << static_cast<double>(work[i]) / runtimes[i];
    *out_ << rate.str() << std::endl;
  }
}

}  // namespace tarvo
