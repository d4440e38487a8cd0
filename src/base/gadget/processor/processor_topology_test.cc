/*
 * Builds fake sysfs CPU trees in temporary directories and checks the counts that
 * sysfs_processor_topology's records yield, both through get_processor_counts and through
 * count_processors over the plain group-0 query alone. Each test writes the online list and
 * per-CPU topology files with SysfsFixture before reading the source.
 */
#include "base/gadget/processor/processor_topology.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "base/gadget/processor/processor_counts.h"
#include "testing/temp_dir.h"

namespace base {
namespace {

// A fake sysfs CPU directory in a private temporary directory.
class SysfsFixture {
 public:
  const std::string& root() const { return dir_.path(); }

  void write(const std::string& relative, const std::string& text) const { dir_.write(relative, text); }
  // Writes both topology files of cpuN; a CPU never passed here has no topology files at all.
  void cpu(int n, int package, int core) const {
    std::string dir = "cpu" + std::to_string(n) + "/topology/";
    write(dir + "physical_package_id", std::to_string(package) + "\n");
    write(dir + "core_id", std::to_string(core) + "\n");
  }

 private:
  test_support::TempDir dir_;
};

struct Counts {
  int threads = 0, cores = 0, packages = 0;
  bool operator==(const Counts&) const = default;
};

void PrintTo(const Counts& c, std::ostream* out) {
  *out << c.threads << " threads, " << c.cores << " cores, " << c.packages << " packages";
}

Counts counts_of(const ProcessorTopologySource& source) {
  Counts c;
  // EXPECT rather than ASSERT: a failed count is reported and the zeroed Counts are still
  // returned, so the caller's comparison fails too.
  EXPECT_TRUE(get_processor_counts(source, &c.threads, &c.cores, &c.packages));
  return c;
}

Counts plain_counts_of(const ProcessorTopologySource& source) {
  Counts c;
  EXPECT_TRUE(count_processors(source.info, &c.threads, &c.cores, &c.packages));
  return c;
}

TEST(SysfsTopologyTest, TwoPackagesOfEightCoresWithTwoThreads) {
  SysfsFixture sys;
  ASSERT_FALSE(sys.root().empty());
  // The loop below puts CPUs 0-7 and 16-23 in package 0 with cores 0-7, and CPUs 8-15 and 24-31 in
  // package 1, so each of the 16 cores has two threads.
  sys.write("online", "0-31\n");
  // Linux numbers the second threads of the cores after all first threads.
  for (int cpu = 0; cpu < 32; ++cpu) sys.cpu(cpu, (cpu % 16) / 8, cpu % 8);
  ProcessorTopologySource source = sysfs_processor_topology(sys.root());
  ASSERT_TRUE(source.info_ex && source.info);
  EXPECT_EQ(counts_of(source), (Counts{32, 16, 2}));
  EXPECT_EQ(plain_counts_of(source), (Counts{32, 16, 2}));
}

TEST(SysfsTopologyTest, ManyProcessorsSpanGroupsAndOfflineOnesAreLeftOut) {
  SysfsFixture sys;
  // 0-129 online but 5 offline: 129 processors, 2 threads a core except the
  // one that lost cpu5, one package.
  sys.write("online", "0-4,6-129\n");
  // cpu n and cpu n+65 share core n % 65, giving cores 0 to 64; core 5 keeps only cpu70 because
  // cpu5 is offline.
  for (int cpu = 0; cpu < 130; ++cpu) sys.cpu(cpu, 0, cpu % 65);
  ProcessorTopologySource source = sysfs_processor_topology(sys.root());
  EXPECT_EQ(counts_of(source), (Counts{129, 65, 1}));
  // Group 0 holds cores 0 to 31 (core 5 with one thread): 63 processors;
  // core 32 would straddle two groups and starts group 1.
  EXPECT_EQ(plain_counts_of(source), (Counts{63, 32, 1}));
}

TEST(SysfsTopologyTest, CpusWithoutTopologyFilesAreCoresOfTheirOwn) {
  SysfsFixture sys;
  // CPUs 2 and 3 get no topology files, so each becomes a core of its own in package 0 beside the
  // shared core of CPUs 0 and 1.
  sys.write("online", "0-3");
  sys.cpu(0, 0, 0);
  sys.cpu(1, 0, 0);
  EXPECT_EQ(counts_of(sysfs_processor_topology(sys.root())), (Counts{4, 3, 1}));
}

TEST(SysfsTopologyTest, UnreadableOrNonsensicalOnlineListMeansNoRecordQueries) {
  // Each of these online lists is expected to leave the source with only the active count.
  for (const char* online : {"", "abc", "3-1", "0-99999999", "1,,2", "-1"}) {
    SysfsFixture sys;
    sys.write("online", online);
    ProcessorTopologySource source = sysfs_processor_topology(sys.root());
    EXPECT_FALSE(source.info_ex) << online;
    EXPECT_FALSE(source.info) << online;
    EXPECT_TRUE(source.active_processor_count) << online;
  }
  SysfsFixture missing;
  // A root with no online file at all gives the same result.
  EXPECT_FALSE(sysfs_processor_topology(missing.root() + "/nothing").info_ex);
}

}  // namespace
}  // namespace base
