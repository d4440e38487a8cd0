/*
 * Tests the record walk on hand-built byte buffers and the record builder on fake host trees
 * written through HostFixture. cpu_record, header and joined assemble buffers of good, foreign and
 * malformed records, and visited_indexes reports which CPU records the walk reached and whether it
 * covered every byte. host_records drives get_system_cpu_set_information through its size query, a
 * short buffer and an exact one before the topology tests read the records.
 */
#include "base/gadget/processor/cpu_sets.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/host_fixture.h"

namespace gadget {
namespace {

using test_support::HostFixture;

// A CPU record holding only the fields the tests check; id and group stay zero.
CpuSetRecord cpu_record(uint8_t index, uint8_t core, uint8_t efficiency_class) {
  CpuSetRecord record{};
  record.size = sizeof(CpuSetRecord);
  record.type = kCpuSetInformation;
  record.logical_processor_index = index;
  record.core_index = core;
  record.efficiency_class = efficiency_class;
  return record;
}

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const CpuSetRecord& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(bytes, bytes + sizeof(record));
}

// A record header of any size and type, followed by `body` zero bytes (as
// many as `size - 8`, or not, when the size is a lie).
Bytes header(uint32_t size, uint32_t type, size_t body) {
  const uint32_t fields[2] = {size, type};
  // The vector value-initialises, so the body after the header is zero bytes.
  Bytes out(sizeof(fields) + body);
  std::memcpy(out.data(), fields, sizeof(fields));
  return out;
}

Bytes joined(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Indexes come back in visit order, and *whole takes the walk's result.
std::vector<uint8_t> visited_indexes(const Bytes& bytes, bool* whole) {
  std::vector<uint8_t> indexes;
  *whole = walk_cpu_set_records(bytes.data(), bytes.size(), [&](const CpuSetRecord& record) {
    indexes.push_back(record.logical_processor_index);
  });
  return indexes;
}

TEST(CpuSetsTest, WalkSkipsOtherTypesAndStopsAtMalformedRecords) {
  const Bytes first = bytes_of(cpu_record(0, 0, 0));
  const Bytes second = bytes_of(cpu_record(1, 0, 0));
  CpuSetRecord longer = cpu_record(0, 0, 0);
  // A 40-byte record needs 8 more bytes after its 32, which the case supplies with Bytes(8). The
  // walk copies 32 bytes and steps over the rest.
  longer.size = 40;

  // header(24, 7, 16) is a whole 24-byte record of type 7, which the walk steps over without a
  // visit.
  const struct Case {
    const char* name;
    Bytes bytes;
    std::vector<uint8_t> indexes;
    bool whole;
  } cases[] = {
      {"two records and a record of another type between them",
       joined({first, header(24, 7, 16), second}),
       {0, 1},
       true},
      {"a size of 0 would never advance",
       joined({first, header(0, kCpuSetInformation, 24), second}),
       {0},
       false},
      // Not a CPU record, so only the size check stands between it and a
      // walk that never ends.
      {"a size of 0 in a record of another type", joined({first, header(0, 7, 24), second}), {0}, false},
      {"a size below the header", joined({first, header(4, 7, 0)}), {0}, false},
      {"a record that runs past the end", joined({first, header(4096, kCpuSetInformation, 24)}), {0}, false},
      {"a CPU record too short for its fields",
       joined({first, header(12, kCpuSetInformation, 4)}),
       {0},
       false},
      {"a partial header at the end", joined({first, Bytes(5)}), {0}, false},
      {"a longer record of a later layout", joined({bytes_of(longer), Bytes(8), second}), {0, 1}, true},
      {"nothing", {}, {}, true},
  };
  for (const Case& c : cases) {
    bool whole = false;
    // Indexes are checked even on failed walks, to show that records before the bad one were still
    // visited.
    EXPECT_EQ(visited_indexes(c.bytes, &whole), c.indexes) << c.name;
    EXPECT_EQ(whole, c.whole) << c.name;
  }
}

// CPU n of a host tree: its sibling list and capacity (none when empty).
void add_cpu(const HostFixture& host, int cpu, const std::string& siblings,
             const std::string& capacity = "") {
  // The sibling list is always written; a capacity file exists only when one is given.
  const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/";
  host.write(dir + "topology/thread_siblings_list", siblings + "\n");
  if (!capacity.empty()) host.write(dir + "cpu_capacity", capacity + "\n");
}

std::vector<CpuSetRecord> host_records() {
  uint32_t needed = 0;
  // A null buffer asks for the size only, so the call fails while setting `needed`.
  EXPECT_FALSE(get_system_cpu_set_information(nullptr, 0, &needed));
  std::vector<CpuSetRecord> records(needed / sizeof(CpuSetRecord));
  uint32_t returned = 0;
  // A needed length of 0 means there is no information, so no further calls are made.
  if (needed == 0) return records;
  // One byte short is refused, yet the length still reports the full size needed.
  EXPECT_FALSE(get_system_cpu_set_information(records.data(), needed - 1, &returned));
  EXPECT_EQ(returned, needed);
  EXPECT_TRUE(get_system_cpu_set_information(records.data(), needed, &returned));
  EXPECT_EQ(returned, needed);
  return records;
}

TEST(CpuSetsTest, RecordsFromTheHostTopology) {
  HostFixture host;
  // Two big cores with two threads each, then two small cores.
  host.write("/sys/devices/system/cpu/online", "0-5\n");
  // Capacities of 1024 and 380 rank as classes 1 and 0.
  add_cpu(host, 0, "0-1", "1024");
  add_cpu(host, 1, "0-1", "1024");
  add_cpu(host, 2, "2-3", "1024");
  add_cpu(host, 3, "2-3", "1024");
  add_cpu(host, 4, "4", "380");
  add_cpu(host, 5, "5", "380");

  std::vector<CpuSetRecord> records = host_records();
  ASSERT_EQ(records.size(), 6u);
  // Each core index is the first thread of its sibling list: CPUs 0 and 1 share core 0, while the
  // single-thread CPUs 4 and 5 are their own cores.
  const uint8_t cores[] = {0, 0, 2, 2, 4, 5};
  const uint8_t classes[] = {1, 1, 1, 1, 0, 0};
  for (int cpu = 0; cpu < 6; ++cpu) {
    EXPECT_EQ(records[cpu].size, sizeof(CpuSetRecord));
    EXPECT_EQ(records[cpu].type, kCpuSetInformation);
    EXPECT_EQ(records[cpu].id, 0x100u + cpu);
    EXPECT_EQ(records[cpu].group, 0);
    EXPECT_EQ(records[cpu].logical_processor_index, cpu);
    EXPECT_EQ(records[cpu].core_index, cores[cpu]) << cpu;
    EXPECT_EQ(records[cpu].efficiency_class, classes[cpu]) << cpu;
  }
}

TEST(CpuSetsTest, EfficiencyClassesFromHybridCoreLists) {
  HostFixture host;
  host.write("/sys/devices/system/cpu/online", "0-3\n");
  host.write("/sys/devices/cpu_core/cpus", "0-1\n");
  host.write("/sys/devices/cpu_atom/cpus", "2-3\n");
  // Only CPU 0 states a capacity, so ranking by capacity is dropped and the hybrid lists decide:
  // cpu_core CPUs get class 1.
  add_cpu(host, 0, "0", "1024");  // a capacity on some CPUs only is not believed
  std::vector<CpuSetRecord> records = host_records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].efficiency_class, 1);
  EXPECT_EQ(records[1].efficiency_class, 1);
  EXPECT_EQ(records[2].efficiency_class, 0);
  EXPECT_EQ(records[3].efficiency_class, 0);
  EXPECT_EQ(records[3].core_index, 3);  // no sibling list: a core of its own
}

TEST(CpuSetsTest, GroupsOf64) {
  HostFixture host;
  // No per-CPU files exist, so each CPU is its own core and every class is 0.
  host.write("/sys/devices/system/cpu/online", "0-129\n");
  std::vector<CpuSetRecord> records = host_records();
  ASSERT_EQ(records.size(), 130u);
  EXPECT_EQ(records[63].group, 0);
  EXPECT_EQ(records[63].logical_processor_index, 63);
  EXPECT_EQ(records[64].group, 1);
  EXPECT_EQ(records[64].logical_processor_index, 0);
  // CPU 129 is 2 * 64 + 1.
  EXPECT_EQ(records[129].group, 2);
  EXPECT_EQ(records[129].logical_processor_index, 1);
  EXPECT_EQ(records[129].efficiency_class, 0);
}

TEST(CpuSetsTest, NoCpuListNoInformation) {
  HostFixture host;
  // The value 99 shows that the call overwrites the length with 0 when there is no information.
  uint32_t returned = 99;
  uint8_t buffer[64];
  EXPECT_FALSE(get_system_cpu_set_information(buffer, sizeof(buffer), &returned));
  EXPECT_EQ(returned, 0u);
  // An online list that cannot be parsed gives the same result as a missing one.
  host.write("/sys/devices/system/cpu/online", "garbage\n");
  returned = 99;
  EXPECT_FALSE(get_system_cpu_set_information(buffer, sizeof(buffer), &returned));
  EXPECT_EQ(returned, 0u);
}

}  // namespace
}  // namespace gadget
