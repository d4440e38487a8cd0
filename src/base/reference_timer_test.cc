#include "base/reference_timer.h"

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

namespace base {
namespace {

// A reference timer whose clock the test sets.
class ManualTimer : public ReferenceTimer {
 public:
  double now() override { return reading; }
  int kind() override { return 7; }
  double reading = 0.0;
};

TEST(ReferenceTimerTest, ElapsedFollowsStartStopAndNow) {
  ManualTimer timer;
  EXPECT_EQ(timer.elapsed(), 0.0);

  timer.reading = 2.0;
  timer.start();
  timer.reading = 4.0;
  EXPECT_EQ(timer.elapsed(), 2.0);  // running: follows now
  timer.reading = 5.5;
  timer.stop();
  timer.reading = 100.0;
  EXPECT_EQ(timer.elapsed(), 3.5);  // stopped: fixed

  ManualTimer only_stopped;
  only_stopped.reading = 1.25;
  only_stopped.stop();
  EXPECT_EQ(only_stopped.elapsed(), 1.25);
}

// Installs two timers in turn; the second installation must stop the process.
void install_twice() {
  static ManualTimer first;
  static ManualTimer second;
  if (ReferenceTimer::instance() != nullptr) std::_Exit(3);
  ReferenceTimer::set_instance(&first);
  if (ReferenceTimer::instance() != &first) std::_Exit(4);
  ReferenceTimer::set_instance(&second);
  std::_Exit(0);
}

TEST(ReferenceTimerDeathTest, InstanceIsInstalledOnce) {
  // The installation happens in a child process, so this test's process
  // keeps no instance.
  EXPECT_EXIT(install_twice(), ::testing::KilledBySignal(SIGABRT), "Assertion failed: !instance_");
}

}  // namespace
}  // namespace base
