/*
 * Checks the page size rule on chosen inputs, and the physical memory total against sysconf.
 */
#include "base/gadget/bootstrap.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(BootstrapTest, PageSizeIsNeverBelow4096) {
  struct Case {
    int64_t reported;
    uint32_t expected;
  } cases[] = {{-1, 4096},
               {0, 4096},
               {512, 4096},
               {4096, 4096},
               {16384, 16384},
               {65536, 65536},
               {int64_t{1} << 40, 4096}};
  // -1 stands for a failed sysconf; 1 << 40 is beyond 32 bits and so falls back to 4096.
  for (const Case& c : cases) EXPECT_EQ(page_size_from(c.reported), c.expected) << c.reported;
  EXPECT_EQ(page_size(), page_size_from(sysconf(_SC_PAGESIZE)));
}

TEST(BootstrapTest, PhysicalMemoryIsTheMachinesTotal) {
  long pages = sysconf(_SC_PHYS_PAGES);
  ASSERT_GT(pages, 0);
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t memory = physical_memory();
  // The total may exceed pages times page size by less than one page, which this range allows.
  EXPECT_GE(memory, static_cast<uint64_t>(pages) * page);
  EXPECT_LT(memory, static_cast<uint64_t>(pages + 1) * page);
}

}  // namespace
}  // namespace base
