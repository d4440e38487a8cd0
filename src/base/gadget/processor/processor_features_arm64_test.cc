/*
 * Tests the ARM64 rules without special hardware. FakeRegisters replays recorded ID-register
 * values for each processor and counts the reads, and processor_feature_flags is fed capability
 * words together with it. The tests check the flag table for typical capability sets, the rule
 * that every processor must agree, the register rebuilt from AT_HWCAP2, and finally the live table
 * against the features the test environment names.
 */
#include "base/gadget/processor/processor_features_arm64.h"

#include <asm/hwcap.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

// The I8MM field value 1 at bit 52, which is the value the registry row expects.
constexpr uint64_t kI8mm = uint64_t{1} << 52;

// Recorded register values: one map of value name to value per processor.
class FakeRegisters : public ProcessorRegisterSource {
 public:
  explicit FakeRegisters(std::vector<std::map<std::string, uint64_t>> processors)
      : processors_(std::move(processors)) {}

  int processor_count() const override { return static_cast<int>(processors_.size()); }
  bool read_value(int index, const std::string& value_name, uint64_t* value) const override {
    // The read is counted before the lookup, so failed reads count too.
    ++reads_;
    // at() throws on an index past the recorded processors, so a caller that read beyond
    // processor_count() would fail the test.
    const std::map<std::string, uint64_t>& values = processors_.at(index);
    auto it = values.find(value_name);
    if (it == values.end()) return false;
    *value = it->second;
    return true;
  }

  mutable int reads_ = 0;

 private:
  std::vector<std::map<std::string, uint64_t>> processors_;
};

// Every processor with the same "CP 4031".
FakeRegisters same_isar1(int count, uint64_t isar1) {
  // A count of 0 gives a source with no processors.
  return FakeRegisters(std::vector<std::map<std::string, uint64_t>>(count, {{"CP 4031", isar1}}));
}

std::string flags_of(const ProcessorFeatures& features) {
  std::string out;
  for (int i = 0; i < ProcessorFeatures::kFlagCount; ++i) out += features.flag(i) ? '1' : '0';
  return out;
}

TEST(ArmProcessorFeaturesTest, TableFromCapabilitiesAndRegisters) {
  // These are the capability bits that map to flags; clearing one should clear only its own flag.
  const uint64_t all = HWCAP_ASIMD | HWCAP_SHA1 | HWCAP_CRC32 | HWCAP_ASIMDDP | HWCAP_ATOMICS;
  FakeRegisters i8mm = same_isar1(4, kI8mm);
  FakeRegisters no_i8mm = same_isar1(4, 0);
  struct Case {
    const char* name;
    ArmFeatureSources sources;
    // Flags 0 to 25, one digit each.
    const char* flags;
  } cases[] = {
      {"everything", {all, 0, &i8mm}, "00000000000000000111111000"},
      {"no dot product, no I8MM", {all & ~HWCAP_ASIMDDP, 0, &no_i8mm}, "00000000000000000111001000"},
      // The crypto extension is optional: no SHA-1 instructions.
      {"no SHA-1", {all & ~HWCAP_SHA1, 0, &i8mm}, "00000000000000000101111000"},
      {"ARMv8.0", {HWCAP_ASIMD | HWCAP_SHA1 | HWCAP_CRC32, 0, &no_i8mm}, "00000000000000000111000000"},
      // Other capability bits never set a flag.
      {"nothing", {~all & ~uint64_t{0}, 0, nullptr}, "00000000000000000000000000"},
  };
  // Each case builds a table with the public constructor and compares all 26 digits. In "nothing",
  // ~all & ~0 equals ~all, and the null register source keeps flag 21 false.
  for (const Case& c : cases)
    EXPECT_EQ(flags_of(ProcessorFeatures(processor_feature_flags(c.sources))), c.flags) << c.name;
  // i8mm serves both "everything" and "no SHA-1". Every processor matches, so each walk reads all
  // 4: 2 × 4 = 8. no_i8mm stops at its first processor and is not counted here.
  EXPECT_EQ(i8mm.reads_, 2 * 4) << "one read per processor for each table that asked";
}

TEST(ArmProcessorFeaturesTest, RegistryFeatureNeedsEveryProcessorToAgree) {
  // Bits 52 to 55 are clear, so field_of gives 0 here, and OR-ing in kI8mm makes the field exactly
  // 1.
  const uint64_t others = 0xFF0FFFFFFFFFFFFFull;  // every bit but the I8MM field
  struct Case {
    const char* name;
    std::vector<std::map<std::string, uint64_t>> processors;
    bool expected;
  } cases[] = {
      {"no processors", {}, true},
      {"every processor has I8MM", {{{"CP 4031", kI8mm}}, {{"CP 4031", kI8mm}}}, true},
      {"only the field counts", {{{"CP 4031", others | kI8mm}}, {{"CP 4031", kI8mm}}}, true},
      {"field 2 is not 1", {{{"CP 4031", 2 * kI8mm}}}, false},
      {"first processor differs", {{{"CP 4031", 0}}, {{"CP 4031", kI8mm}}}, false},
      {"last processor differs", {{{"CP 4031", kI8mm}}, {{"CP 4031", others}}}, false},
      {"a processor without the value", {{{"CP 4031", kI8mm}}, {{"CP 4030", kI8mm}}}, false},
  };
  // Each case gets a fresh source, so read counts from earlier cases do not carry over.
  for (const Case& c : cases) {
    FakeRegisters registers(c.processors);
    EXPECT_EQ(cpu_feature_from_registry(kArmFeatureI8mm, registers), c.expected) << c.name;
  }

  FakeRegisters none = same_isar1(0, 0);
  // A loop over zero processors returns true without a single read.
  EXPECT_TRUE(cpu_feature_from_registry(kArmFeatureI8mm, none));
  EXPECT_EQ(none.reads_, 0) << "no processors, nothing read";

  // An id without a row reads a value no processor has.
  FakeRegisters two = same_isar1(2, kI8mm);
  // Id 7 has no row, so the default row's empty name is looked up and the first processor answers
  // false.
  EXPECT_FALSE(cpu_feature_from_registry(7, two));
  EXPECT_EQ(registry_cpu_features.size(), 1u);
  // Pins the single row: changing shift, width or expected changes what counts as I8MM.
  const RegistryCpuFeature& row = registry_cpu_features.at(kArmFeatureI8mm);
  EXPECT_EQ(row.value_name, "CP 4031");
  EXPECT_EQ(row.shift, 52);
  EXPECT_EQ(row.width, 4);
  EXPECT_EQ(row.expected, 1u);
}

TEST(ArmProcessorFeaturesTest, Isar1FromCapabilities) {
  EXPECT_EQ(arm_isar1_from_hwcaps(HWCAP2_I8MM), kI8mm);
  // Every capability bit except HWCAP2_I8MM must leave the rebuilt register at zero.
  EXPECT_EQ(arm_isar1_from_hwcaps(~uint64_t{HWCAP2_I8MM}), 0u);
}

// The process's own table. The test run names the extensions its processor
// has in ORVALIS_EXPECT_ARM_FEATURES (qemu's "-cpu" picks the processor).
TEST(ArmProcessorFeaturesTest, ThisProcessor) {
  // instance() must return one object, keep the x86 slots and slots 23 to 25 false, and match a
  // fresh detection.
  const ProcessorFeatures& table = ProcessorFeatures::instance();
  EXPECT_EQ(&table, &ProcessorFeatures::instance());
  for (int i : {0, 4, 9, 16, 23, 24, 25}) EXPECT_FALSE(table.flag(i)) << i;
  EXPECT_EQ(flags_of(table), flags_of(ProcessorFeatures(detect_processor_features())));

  const char* expected = std::getenv("ORVALIS_EXPECT_ARM_FEATURES");
  // GTEST_SKIP returns from the test, so without the variable only the checks above run.
  if (expected == nullptr) GTEST_SKIP() << "ORVALIS_EXPECT_ARM_FEATURES names no processor";
  // Wrapping the list in commas makes each lookup match a whole name: "neon,i8mm" becomes
  // ",neon,i8mm,", in which ",i8mm," is found but a partial name is not.
  const std::string names = std::string(",") + expected + ",";
  auto listed = [&](const char* name) {
    return names.find(std::string(",") + name + ",") != std::string::npos;
  };
  EXPECT_EQ(ProcessorFeatures::has_arm_neon(), listed("neon"));
  EXPECT_EQ(ProcessorFeatures::has_arm_sha1(), listed("sha1"));
  EXPECT_EQ(ProcessorFeatures::has_arm_crc32(), listed("crc32"));
  EXPECT_EQ(ProcessorFeatures::has_arm_dotprod(), listed("dotprod"));
  EXPECT_EQ(ProcessorFeatures::has_arm_i8mm(), listed("i8mm"));
  EXPECT_EQ(ProcessorFeatures::has_arm_atomics(), listed("atomics"));
}

}  // namespace
}  // namespace base
