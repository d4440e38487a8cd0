/*
 * Checks every architecture name, the throw for ids outside 1 to 4, and the backend program names,
 * including the native one on x86-64 and ARM64 builds.
 */
#include "base/gadget/architecture.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace gadget {
namespace {

TEST(ArchitectureTest, NamesAndBackendPrograms) {
  EXPECT_EQ(architecture_name(kArchitectureAArch64), "aarch64");
  EXPECT_EQ(architecture_name(kArchitectureX86_64), "x86_64");
  EXPECT_EQ(architecture_name(kArchitectureAVX2), "avx2");
  EXPECT_EQ(architecture_name(kArchitectureRISCV64), "riscv64");
  // 0, 5 and -1 all reach the default case; the message must name architecture.cc and the
  // condition "false".
  for (int id : {0, 5, -1}) {
    try {
      architecture_name(id);
      ADD_FAILURE() << "no name for " << id;
    } catch (const base::CheckException& error) {
      EXPECT_NE(std::string(error.what()).find("architecture.cc"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(" false check failed"), std::string::npos) << error.what();
    }
  }

#if defined(__x86_64__)
  EXPECT_EQ(native_architecture(), kArchitectureX86_64);
  EXPECT_EQ(backend_program_name(kArchitectureNative), "tarvo_x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(native_architecture(), kArchitectureAArch64);
  EXPECT_EQ(backend_program_name(kArchitectureNative), "tarvo_aarch64");
#endif
  EXPECT_EQ(backend_program_name(kArchitectureAVX2), "tarvo_avx2");
  // An unknown id also throws when it comes through backend_program_name.
  EXPECT_THROW(backend_program_name(7), base::CheckException);
}

}  // namespace
}  // namespace gadget
