// VirtualMachine: the machine of the process made a virtual machine, for the
// tests of what is stored and what the screens show: the host tree "vm" (no
// DMI data, no cpufreq; src/base/gadget/testdata/hosts/vm) and a processor
// whose brand, padded with blanks on both sides, the device database does
// not know, so that its name keeps the blanks. While the object lives, the
// metric registry and the inference devices read this machine; afterwards
// they read the real one again.
//
//   test_support::VirtualMachine vm;
//   gadget::system_metric_value(gadget::kMetricModel);  // "Unknown"

#ifndef TESTING_VIRTUAL_MACHINE_H_
#define TESTING_VIRTUAL_MACHINE_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "base/gadget/processor/cpuid.h"
#include "base/gadget/processor/processor_description.h"
#include "base/gadget/testdata/fake_system.h"
#include "base/gadget/windows_system.h"
#include "testing/fake_device_discovery.h"
#include "testing/host_fixture.h"

namespace test_support {

class VirtualMachine {
 public:
  // The brand as the processor reports it (all of its 48 bytes), and its
  // name as a screen shows it.
  static constexpr char kBrand[] = "   QEMU Virtual CPU version 2.5+                ";
  static constexpr char kShownName[] = "QEMU Virtual CPU version 2.5+";
  static_assert(sizeof(kBrand) == 49);

  VirtualMachine() : host_("vm"), system_(processor(cpuid_)), registry_(&system_) { reset_machine(); }
  ~VirtualMachine() { reset_machine(); }
  VirtualMachine(const VirtualMachine&) = delete;
  VirtualMachine& operator=(const VirtualMachine&) = delete;

  // The host tree, for files written before the registry's first look-up.
  const HostFixture& host() const { return host_; }

 private:
  // An AMD processor of family 25 with 8 cores and no SMT.
  static gadget::ProcessorDescription processor(base::CpuidTable& cpuid) {
    cpuid.set(0, 0, 0x10, 0x68747541, 0x444D4163, 0x69746E65);  // "AuthenticAMD"
    cpuid.set(1, 0, 0x00A20F10, 0, 0, 0);
    cpuid.set(0x80000000, 0, 0x80000004, 0, 0, 0);
    for (uint32_t piece = 0; piece < 3; ++piece) {
      uint32_t registers[4];
      std::memcpy(registers, kBrand + 16 * piece, sizeof(registers));
      cpuid.set(0x80000002 + piece, 0, registers[0], registers[1], registers[2], registers[3]);
    }
    gadget::ProcessorSources sources;
    sources.cpuid = &cpuid;
    sources.counts = [](int* threads, int* cores, int* packages) {
      *threads += 8;
      *cores += 8;
      *packages += 1;
      return true;
    };
    return gadget::ProcessorDescription(sources);
  }

  HostFixture host_;
  base::CpuidTable cpuid_;
  gadget::WindowsSystem system_;
  gadget::testdata::ScopedMetricRegistry registry_;
};

}  // namespace test_support

#endif  // TESTING_VIRTUAL_MACHINE_H_
