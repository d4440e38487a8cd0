/*
 * Tests the processor-counting walkers against byte streams built from synthetic Machine
 * descriptions. ex_records lays out variable-length extended records, each a header followed by
 * one GroupAffinity per group; plain_records lays out fixed-size records for group 0 only.
 * FakeQuery serves those bytes through the query callback: a call without a buffer, or with too
 * little room, gets back the size it needs. So each walker makes two calls, one to learn the size
 * and one to fill. The fallback test passes combinations of sources to get_processor_counts and
 * counts the warning and error lines in the captured stderr.
 */
#include "base/gadget/processor/processor_counts.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/bootstrap.h"
#include "base/logging.h"
#include "testing/host_fixture.h"
#include "testing/scoped_log_level.h"

namespace base {
namespace {

// Synthetic records for the walkers.
struct CoreSpec {
  // Processor group of the record, and its affinity mask with one bit per logical processor of
  // that group; in the expected counts below, the set bits of a core record are its threads.
  uint16_t group;
  uint64_t mask;
};

// A package is a list of group masks, so it can span groups, which the extended header's
// group_count expresses.
struct Machine {
  std::vector<CoreSpec> cores;
  std::vector<std::vector<CoreSpec>> packages;  // the group masks of each package
  // Extra records of other relationships that the walkers skip.
  int caches = 0;
};

// Two packages of eight cores with two threads each, all in group 0.
Machine two_by_eight_by_two() {
  Machine m;
  for (int package = 0; package < 2; ++package) {
    uint64_t package_mask = 0;
    for (int core = 0; core < 8; ++core) {
      // Each core takes two adjacent bits, and package 1 starts at bit 16. Package 1, core 3
      // shifts by 16 + 6 = 22 and sets bits 22 and 23; package 0's mask ends as 0xFFFF and package
      // 1's as 0xFFFF0000.
      uint64_t mask = uint64_t{3} << (package * 16 + core * 2);
      m.cores.push_back({0, mask});
      package_mask |= mask;
    }
    m.packages.push_back({{0, package_mask}});
  }
  m.caches = 3;
  return m;
}

// 160 logical processors: groups 0 and 1 full, group 2 with 32; one package
// per group; one thread per core.
Machine three_groups() {
  Machine m;
  int per_group[] = {64, 64, 32};
  for (uint16_t group = 0; group < 3; ++group) {
    for (int bit = 0; bit < per_group[group]; ++bit) m.cores.push_back({group, uint64_t{1} << bit});
    // A full group uses ~0 because shifting 1 by 64 is undefined; group 2 gets (1 << 32) - 1,
    // which sets its low 32 bits.
    uint64_t mask = per_group[group] == 64 ? ~uint64_t{0} : (uint64_t{1} << per_group[group]) - 1;
    m.packages.push_back({{group, mask}});
  }
  return m;
}

// Copies the struct's raw bytes, exactly as a walker will read them back.
void append(std::vector<uint8_t>& out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

void append_ex(std::vector<uint8_t>& out, uint32_t relationship, const std::vector<CoreSpec>& groups) {
  ProcessorRecordExHeader header{};
  header.relationship = relationship;
  header.group_count = static_cast<uint16_t>(groups.size());
  // The size covers the header and every affinity that follows, so a walker reaches the next
  // record by stepping size bytes.
  header.size = static_cast<uint32_t>(sizeof(header) + groups.size() * sizeof(GroupAffinity));
  append(out, &header, sizeof(header));
  for (const CoreSpec& g : groups) {
    GroupAffinity affinity{};
    affinity.mask = g.mask;
    affinity.group = g.group;
    append(out, &affinity, sizeof(affinity));
  }
}

std::vector<uint8_t> ex_records(const Machine& m) {
  std::vector<uint8_t> out;
  // The order is packages, caches, cores, then one NUMA node over all 64 bits; the caches and the
  // NUMA node do not add to the expected counts.
  for (const auto& package : m.packages) append_ex(out, kRelationProcessorPackage, package);
  for (int i = 0; i < m.caches; ++i) append_ex(out, kRelationCache, {{0, 0xFF}});
  for (const CoreSpec& core : m.cores) append_ex(out, kRelationProcessorCore, {core});
  append_ex(out, kRelationNumaNode, {{0, ~uint64_t{0}}});
  return out;
}

// A plain record has one mask and no group, so only group-0 entries are written; this is why
// three_groups counts as 64/64/1 here.
std::vector<uint8_t> plain_records(const Machine& m) {
  std::vector<uint8_t> out;
  auto add = [&](uint32_t relationship, uint64_t mask) {
    ProcessorRecord record{};
    record.relationship = relationship;
    record.processor_mask = mask;
    append(out, &record, sizeof(record));
  };
  for (const auto& package : m.packages)
    for (const CoreSpec& g : package)
      if (g.group == 0) add(kRelationProcessorPackage, g.mask);
  for (int i = 0; i < m.caches; ++i) add(kRelationCache, 0xFF);
  for (const CoreSpec& core : m.cores)
    if (core.group == 0) add(kRelationProcessorCore, core.mask);
  return out;
}

// A query over fixed bytes that counts its calls and can fail with an error.
struct FakeQuery {
  std::vector<uint8_t> records;
  uint32_t fail_with = 0;
  int calls = 0;

  // With fail_with set, every call fails with that error. A null buffer, or a length below the
  // record bytes, stores the needed size and fails as insufficient buffer; otherwise the bytes are
  // copied. calls counts every attempt, the failed size probe included.
  bool operator()(void* buffer, uint32_t* length, uint32_t* error) {
    ++calls;
    if (fail_with != 0) {
      *error = fail_with;
      return false;
    }
    if (buffer == nullptr || *length < records.size()) {
      *length = static_cast<uint32_t>(records.size());
      *error = kErrorInsufficientBuffer;
      return false;
    }
    std::memcpy(buffer, records.data(), records.size());
    *length = static_cast<uint32_t>(records.size());
    return true;
  }
};

ProcessorInfoExQuery ex_query(FakeQuery* fake) {
  return [fake](uint32_t relationship, void* b, uint32_t* l, uint32_t* e) {
    // The extended walker must ask for every relationship at once; any other value fails the test.
    EXPECT_EQ(relationship, kRelationAll);
    // The fake must outlive the returned function, which holds only its pointer.
    return (*fake)(b, l, e);
  };
}

ProcessorInfoQuery plain_query(FakeQuery* fake) {
  return [fake](void* b, uint32_t* l, uint32_t* e) { return (*fake)(b, l, e); };
}

struct Counts {
  int threads = 0, cores = 0, packages = 0;
  // Defaulted comparison lets EXPECT_EQ compare all three counts at once; operator<< below prints
  // a mismatch as threads/cores/packages.
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << c.threads << "/" << c.cores << "/" << c.packages;
}

class ProcessorCountsTest : public ::testing::Test {
 protected:
  test_support::ScopedLogLevel every_record_{0};

  // Counts from `source` and the log records written meanwhile.
  static Counts count(const ProcessorTopologySource& source, std::string* log) {
    Counts c;
    ::testing::internal::CaptureStderr();
    // Counts start at zero, so the result is exactly what get_processor_counts added.
    EXPECT_TRUE(get_processor_counts(source, &c.threads, &c.cores, &c.packages));
    *log = ::testing::internal::GetCapturedStderr();
    return c;
  }
};

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  // Searching again from pos + 1 also counts overlapping matches; an empty text yields 0.
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

TEST_F(ProcessorCountsTest, PopcountCountsAll64Bits) {
  struct Case {
    uint64_t mask;
    int bits;
  } cases[] = {{0, 0},
               {1, 1},
               {0x8000000000000000ull, 1},
               {~uint64_t{0}, 64},
               {0xF0F0, 8},
               {0x1234567890ABCDEFull, 32}};
  // The top-bit case checks that bit 63 is counted. The last mask's nibbles
  // 1,2,3,4,5,6,7,8,9,0,A,B,C,D,E,F hold 1+1+2+1+2+2+3+1+2+0+2+3+2+3+3+4 = 32 bits.
  for (const Case& c : cases) EXPECT_EQ(popcount(c.mask), c.bits) << std::hex << c.mask;
}

TEST_F(ProcessorCountsTest, BothWalkersCountPackagesCoresAndThreads) {
  FakeQuery ex{ex_records(two_by_eight_by_two())};
  FakeQuery plain{plain_records(two_by_eight_by_two())};
  Counts a, b;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(count_processors_ex(ex_query(&ex), &a.threads, &a.cores, &a.packages));
  EXPECT_TRUE(count_processors(plain_query(&plain), &b.threads, &b.cores, &b.packages));
  // The first call is told the size it needs and is repeated: no log record.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Every core of this machine is in group 0, so both walkers agree: 16 two-bit cores are 32
  // threads.
  EXPECT_EQ(a, (Counts{32, 16, 2}));
  EXPECT_EQ(b, (Counts{32, 16, 2}));
  // One size probe and one filled call each.
  EXPECT_EQ(ex.calls, 2);
  EXPECT_EQ(plain.calls, 2);

  // The walkers add to what the caller passes.
  EXPECT_TRUE(count_processors_ex(ex_query(&ex), &a.threads, &a.cores, &a.packages));
  // a already held 32/16/2, so the same walk again doubles it.
  EXPECT_EQ(a, (Counts{64, 32, 4}));
}

TEST_F(ProcessorCountsTest, OnlyTheExtendedWalkSeesEveryGroup) {
  FakeQuery ex{ex_records(three_groups())};
  FakeQuery plain{plain_records(three_groups())};
  Counts a, b;
  EXPECT_TRUE(count_processors_ex(ex_query(&ex), &a.threads, &a.cores, &a.packages));
  EXPECT_TRUE(count_processors(plain_query(&plain), &b.threads, &b.cores, &b.packages));
  // Extended sees all three groups: 64 + 64 + 32 = 160 single-bit cores, one package each. Plain
  // sees group 0 alone.
  EXPECT_EQ(a, (Counts{160, 160, 3}));
  EXPECT_EQ(b, (Counts{64, 64, 1}));
}

TEST_F(ProcessorCountsTest, FallbackChain) {
  FakeQuery ex{ex_records(two_by_eight_by_two())};
  FakeQuery plain{plain_records(three_groups())};
  // Failing fakes with distinct error numbers, which the log text checked below must repeat
  // verbatim.
  FakeQuery ex_failing{{}, 87};
  FakeQuery plain_failing{{}, 5};
  // 12 comes back only when asked for all groups, so a count of 12 shows the request named every
  // group.
  auto active = [](uint16_t group) -> uint32_t { return group == kAllProcessorGroups ? 12 : 0; };

  struct Case {
    const char* name;
    ProcessorTopologySource source;
    Counts counts;
    int warnings;
    int errors;
  } cases[] = {
      {"everything", {ex_query(&ex), plain_query(&plain), active}, {32, 16, 2}, 0, 0},
      {"extended only", {ex_query(&ex), nullptr, active}, {32, 16, 2}, 0, 0},
      {"plain only", {nullptr, plain_query(&plain), active}, {64, 64, 1}, 1, 0},
      {"extended fails", {ex_query(&ex_failing), plain_query(&plain), active}, {64, 64, 1}, 0, 1},
      {"both fail", {ex_query(&ex_failing), plain_query(&plain_failing), active}, {1, 1, 1}, 0, 2},
      {"active count only", {nullptr, nullptr, active}, {12, 1, 1}, 2, 0},
      {"nothing", {nullptr, nullptr, nullptr}, {1, 1, 1}, 3, 0},
  };
  for (const Case& c : cases) {
    std::string log;
    EXPECT_EQ(count(c.source, &log), c.counts) << c.name;
    EXPECT_EQ(count_of(log, ":WARNING:"), c.warnings) << c.name << "\n" << log;
    EXPECT_EQ(count_of(log, ":ERROR:"), c.errors) << c.name << "\n" << log;
  }

  std::string log;
  count({ex_query(&ex_failing), plain_query(&plain_failing), active}, &log);
  EXPECT_NE(log.find("] GetLogicalProcessorInformation() failed, GetLastError() is 87\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] GetLogicalProcessorInformation() failed, GetLastError() is 5\r\n"), std::string::npos)
      << log;

  // count overwrites log, so these searches see only this run.
  count({nullptr, nullptr, nullptr}, &log);
  EXPECT_NE(log.find("] GetLogicalProcessorInformationEx() not found.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] GetLogicalProcessorInformation() not found.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] GetActiveProcessorCount not found. Using fallback default values for threads, cores, "
                     "and processors\r\n"),
            std::string::npos)
      << log;
}

TEST_F(ProcessorCountsTest, RecordsThatDoNotFitFailTheWalkAndCountNothing) {
  std::vector<uint8_t> good = ex_records(two_by_eight_by_two());
  auto with_size_at = [&](size_t offset, uint32_t size) {
    std::vector<uint8_t> bytes = good;
    // Overwrites the size field at byte 4 of the header that starts at offset.
    std::memcpy(bytes.data() + offset + 4, &size, sizeof(size));
    return bytes;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
  std::vector<std::vector<uint8_t>> hostile = {
      with_size_at(0, 0),                                    // a record of size 0 would never advance
      with_size_at(0, 8),                                    // shorter than its header
      with_size_at(32, static_cast<uint32_t>(good.size())),  // runs past the end
      truncated,
  };
  // Every malformed stream must fail the whole walk with one error and add nothing, not even from
  // the valid records before the bad one.
  for (size_t i = 0; i < hostile.size(); ++i) {
    FakeQuery fake{hostile[i]};
    Counts c;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(count_processors_ex(ex_query(&fake), &c.threads, &c.cores, &c.packages)) << i;
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c, Counts{}) << i;
    EXPECT_EQ(count_of(log, ":ERROR:"), 1) << i << log;
  }
  // The plain walk reads whole records only.
  std::vector<uint8_t> plain = plain_records(two_by_eight_by_two());
  // Dropping one byte cuts the last core record, a two-thread group-0 core, so the walk counts
  // 30/15/2 and still succeeds.
  plain.pop_back();
  FakeQuery fake{plain};
  Counts c;
  EXPECT_TRUE(count_processors(plain_query(&fake), &c.threads, &c.cores, &c.packages));
  EXPECT_EQ(c, (Counts{30, 15, 2}));
}

TEST_F(ProcessorCountsTest, MissingQueryIsAnAssertion) {
  Counts c;
  ::testing::internal::CaptureStderr();
  // A null query returns false and logs a FATAL assertion line, yet the test keeps running and the
  // counts stay zero.
  EXPECT_FALSE(count_processors_ex(nullptr, &c.threads, &c.cores, &c.packages));
  EXPECT_FALSE(count_processors(nullptr, &c.threads, &c.cores, &c.packages));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(":FATAL:processor_counts.cc("), std::string::npos) << log;
  EXPECT_NE(log.find("Assert failed: glpiex != 0. "), std::string::npos) << log;
  EXPECT_NE(log.find("Assert failed: glpi != 0. "), std::string::npos) << log;
  EXPECT_EQ(c, Counts{});
}

// The machine's counts come from the host root: a fixture of two
// single-thread cores is two threads, whatever the live machine has.
TEST_F(ProcessorCountsTest, HostTree) {
  test_support::HostFixture host;
  host.write("/sys/devices/system/cpu/online", "0-1\n");
  for (const char* cpu : {"cpu0", "cpu1"}) {
    const std::string dir = std::string("/sys/devices/system/cpu/") + cpu + "/topology/";
    host.write(dir + "physical_package_id", "0\n");
    // cpu + 3 skips "cpu", giving core ids "0" and "1": two cores in one package.
    host.write(dir + "core_id", std::string(cpu + 3) + "\n");
  }
  Counts c;
  ASSERT_TRUE(windows_get_processor_counts(&c.threads, &c.cores, &c.packages));
  EXPECT_EQ(c, (Counts{2, 2, 1}));
  EXPECT_EQ(hardware_thread_count(), 2);
}

TEST_F(ProcessorCountsTest, ThisMachine) {
  Counts c;
  ASSERT_TRUE(windows_get_processor_counts(&c.threads, &c.cores, &c.packages));
  // The count must equal the processors the system reports online.
  EXPECT_EQ(c.threads, sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_GE(c.cores, c.packages);
  EXPECT_GE(c.threads, c.cores);
  EXPECT_GE(c.packages, 1);
  EXPECT_EQ(hardware_thread_count(), c.threads);
}

}  // namespace
}  // namespace base
