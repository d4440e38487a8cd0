// A processor description for the tests of the system providers: read from
// recorded CPUID answers (a processor that answers nothing by default) with
// the counts the test states, so that no test depends on the processor it
// runs on. Its name comes from the test device database, which is loaded
// first: the database connection is the process's, made by the first look-up.

#ifndef BASE_GADGET_TESTDATA_TEST_PROCESSOR_H_
#define BASE_GADGET_TESTDATA_TEST_PROCESSOR_H_

#include "base/gadget/processor/cpuid.h"
#include "base/gadget/processor/processor_description.h"
#include "base/gadget/testdata/test_database.h"

namespace gadget::testdata {

// `cpuid` must outlive the description.
inline ProcessorDescription test_processor(int threads = 1, int cores = 1, int packages = 1,
                                           const base::CpuidSource* cpuid = nullptr) {
  load_test_database();
  static const base::CpuidTable kSilent;
  ProcessorSources sources;
  sources.cpuid = cpuid != nullptr ? cpuid : &kSilent;
  sources.counts = [=](int* t, int* c, int* p) {
    *t += threads;
    *c += cores;
    *p += packages;
    return true;
  };
  return ProcessorDescription(sources);
}

}  // namespace gadget::testdata

#endif  // BASE_GADGET_TESTDATA_TEST_PROCESSOR_H_
