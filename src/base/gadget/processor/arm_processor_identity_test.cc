/*
 * Tests arm_processor_identity against /proc/cpuinfo texts built from ARM64 records.
 * NamesFromTheCodes runs a table of machines through it, checking the maker, the name and the
 * description, while NoArmRecords checks the texts that must give nullopt. record() writes one
 * record with the five numeric CPU fields that the identity reads, along with other lines it must
 * pass over.
 */
#include "base/gadget/processor/arm_processor_identity.h"

#include <string>

#include <gtest/gtest.h>

namespace gadget {
namespace {

// One /proc/cpuinfo record of an ARM64 kernel.
std::string record(int index, const char* implementer, const char* part, const char* variant = "0x0",
                   const char* revision = "3") {
  // Each record ends with a blank line, which separates records in kernel output; the "no blank
  // line" case shows that parsing does not depend on it.
  return "processor\t: " + std::to_string(index) +
         "\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd evtstrm crc32 cpuid\nCPU implementer\t: " + implementer +
         "\nCPU architecture: 8\nCPU variant\t: " + variant + "\nCPU part\t: " + part +
         "\nCPU revision\t: " + revision + "\n\n";
}

// Descriptions come from the first record only: in "big and little cores" record 0 has variant 0x2
// and revision 0, giving "Revision 200", while the later records have revision 3. Oryon's variant
// 0x2 and revision 1 give "Revision 201".
TEST(ArmProcessorIdentityTest, NamesFromTheCodes) {
  struct Case {
    const char* name;
    std::string cpuinfo;
    const char* manufacturer;
    const char* processor;
    const char* description;
  } cases[] = {
      {"four Cortex-A72",
       record(0, "0x41", "0xd08") + record(1, "0x41", "0xd08") + record(2, "0x41", "0xd08"), "ARM",
       "ARM Cortex-A72", "ARMv8 (64-bit) Family 8 Model D08 Revision 3"},
      {"big and little cores",
       record(0, "0x41", "0xd05", "0x2", "0") + record(1, "0x41", "0xd05") + record(2, "0x41", "0xd0b"),
       "ARM", "ARM Cortex-A55 + Cortex-A76", "ARMv8 (64-bit) Family 8 Model D05 Revision 200"},
      {"Qualcomm Oryon", record(0, "0x51", "0x001", "0x2", "1"), "Qualcomm", "Qualcomm Oryon",
       "ARMv8 (64-bit) Family 8 Model 1 Revision 201"},
      {"unknown codes", record(0, "0x7f", "0xabc"), "Implementer 0x7f", "Implementer 0x7f part 0xabc",
       "ARMv8 (64-bit) Family 8 Model ABC Revision 3"},
      {"no blank line between records", "CPU implementer: 0x41\nCPU part: 0xd03\nCPU implementer: 0x41\n",
       "ARM", "ARM Cortex-A53", "ARMv8 (64-bit) Family 8 Model D03 Revision 0"},
  };
  for (const Case& c : cases) {
    std::optional<ArmProcessorIdentity> identity = arm_processor_identity(c.cpuinfo);
    // ASSERT ends the test on a failed case so the empty optional is never dereferenced below.
    ASSERT_TRUE(identity) << c.name;
    EXPECT_EQ(identity->manufacturer, c.manufacturer) << c.name;
    EXPECT_EQ(identity->name, c.processor) << c.name;
    EXPECT_EQ(identity->description, c.description) << c.name;
  }
}

TEST(ArmProcessorIdentityTest, NoArmRecords) {
  for (const char* cpuinfo :
       {"", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R)\n",
        "CPU implementer\t: 0x41\n", "CPU part\t: 0xd08\n", "CPU implementer\t: ARM\nCPU part\t: 0xd08\n"}) {
    EXPECT_FALSE(arm_processor_identity(cpuinfo)) << cpuinfo;
  }
}

}  // namespace
}  // namespace gadget
