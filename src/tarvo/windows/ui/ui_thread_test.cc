#include "tarvo/windows/ui/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/error.h"

namespace ui {
namespace {

// The test's thread is the UI thread; its loop is driven by hand.
class UiThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { set_ui_thread(); }

  // Serves the loop until the worker has finished.
  void serve_until(const std::atomic<bool>& done) {
    while (!done) g_main_context_iteration(nullptr, FALSE);
  }
};

TEST_F(UiThreadTest, OnTheUiThreadTheTaskRunsAtOnce) {
  bool ran = false;
  call_on_ui_thread([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(UiThreadTest, AWorkerWaitsUntilTheUiThreadHasRunItsTasksInOrder) {
  std::vector<int> order;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      call_on_ui_thread([&, i] {
        EXPECT_TRUE(on_ui_thread());
        order.push_back(i);
      });
    // Each call returned after its task ran: all three are in.
    EXPECT_EQ(order.size(), 3u);
    done = true;
  });
  serve_until(done);
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(UiThreadTest, AnExceptionOfTheTaskReachesTheWorker) {
  std::atomic<bool> done{false};
  std::string caught;
  std::thread worker([&] {
    try {
      call_on_ui_thread([] { throw std::runtime_error("no window"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    done = true;
  });
  serve_until(done);
  worker.join();
  EXPECT_EQ(caught, "no window");
}

TEST_F(UiThreadTest, PostQuitEndsTheMessageLoopWithItsCode) {
  g_idle_add(
      [](gpointer) -> gboolean {
        post_quit(7);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  EXPECT_EQ(run_message_loop(), 7);
  post_quit(3);  // no loop: nothing to end

  // Another thread may not end the UI thread's loops: the check throws there.
  bool refused = false;
  std::thread worker([&] {
    try {
      post_quit(4);
    } catch (const base::CheckException&) {
      refused = true;
    }
  });
  worker.join();
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace ui
