// The metric registry over this machine's own provider: every question is
// answered without an error, the processor and memory figures agree with
// the kernel's, and the full list is printed (id, display name,
// integer, text) for a person to read.

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/gadget/host/host.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "base/gadget/testdata/fake_system.h"
#include "base/gadget/windows_system.h"
#include "testing/english_texts.h"

namespace gadget {
namespace {

TEST(SystemMetricsMachineTest, ListsThisMachine) {
  test_support::load_english_texts();
  ScopedHostRoot live("/");
  std::unique_ptr<WindowsSystem> system(WindowsSystem::create());
  testdata::ScopedMetricRegistry registry(system.get());

  std::string list;
  int count = 0;
  SystemMetric metric;
  for (int32_t id = kFirstMachineMetric; id <= kLastMachineMetric; ++id) {
    if (!get_system_metric(id, metric)) continue;
    ++count;
    list +=
        fmt::format("{:>3}  {:<34} {:>20}  {}\n", id, system_metric_name(id), metric.ivalue, metric.value);
  }
  std::cout << list << count << " metrics\n" << std::flush;

  EXPECT_GE(count, 52);  // the metrics stored whatever the answers
  EXPECT_LE(count, 85);
  EXPECT_FALSE(system_metric_value(kMetricPlatform).empty());
  EXPECT_FALSE(system_metric_value(kMetricOs).empty());
  EXPECT_GE(system_metric_ivalue(kMetricCores), 1);
  EXPECT_GE(system_metric_ivalue(kMetricThreads), system_metric_ivalue(kMetricCores));
  // Checked against what the C library and the kernel say on their own: the
  // processors online, and the memory the kernel manages, which the modules
  // (when their sizes can be read) hold at least.
  EXPECT_EQ(system_metric_ivalue(kMetricThreads), ::sysconf(_SC_NPROCESSORS_ONLN));
  struct sysinfo info {};
  ASSERT_EQ(::sysinfo(&info), 0);
  EXPECT_GE(system_metric_ivalue(kMetricMemorySize), static_cast<int64_t>(info.totalram) * info.mem_unit);
}

}  // namespace
}  // namespace gadget
