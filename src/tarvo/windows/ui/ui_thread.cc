/*
 * Runs GLib main loops on one recorded UI thread and lets other threads run a task there and wait
 * for it. call_on_ui_thread queues an idle source on the default context and blocks until
 * run_pending_call, on the UI thread, marks the PendingCall done. An exception from the task is
 * carried back and rethrown on the calling thread. run_message_loop keeps a stack of nested loops,
 * so post_quit ends only the innermost one with its exit code. set_ui_thread or initialize_toolkit
 * must run before any worker calls in.
 */
#include "tarvo/windows/ui/ui_thread.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.h"

namespace ui {
namespace {

// A default thread id means no UI thread has been recorded yet.
std::atomic<std::thread::id> g_ui_thread{};

// One task queued from a worker: the worker waits on `done`.
struct PendingCall {
  // Points to the caller's function, which stays alive because the caller waits until the call is
  // done.
  const std::function<void()>* task;
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::exception_ptr error;
};

gboolean run_pending_call(gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  std::exception_ptr error;
  try {
    (*call->task)();
  } catch (...) {
    error = std::current_exception();
  }
  {
    // done and error are written under the mutex, so the waiting worker cannot miss the change
    // between its check and its wait.
    std::lock_guard<std::mutex> lock(call->mutex);
    call->error = error;
    call->done = true;
  }
  call->done_signal.notify_one();
  // A one-shot source that is removed after it runs once.
  return G_SOURCE_REMOVE;
}

// The loops of run_message_loop, innermost last, and the code each ends with.
struct MessageLoop {
  GMainLoop* loop;
  int exit_code;
};
std::vector<MessageLoop>& message_loops() {
  static std::vector<MessageLoop> loops;
  return loops;
}

}  // namespace

void set_ui_thread() { g_ui_thread.store(std::this_thread::get_id()); }

bool on_ui_thread() { return g_ui_thread.load() == std::this_thread::get_id(); }

bool initialize_toolkit() {
  set_ui_thread();
  return gtk_init_check(nullptr, nullptr) != FALSE;
}

void call_on_ui_thread(const std::function<void()>& task) {
  // On the UI thread the task runs at once, since waiting for this thread's own loop would never
  // return.
  if (on_ui_thread()) {
    task();
    return;
  }
  // A worker calling before any UI thread is recorded would wait forever, so it stops here.
  BASE_CHECK(g_ui_thread.load() != std::thread::id());
  PendingCall call;
  call.task = &task;
  // Always through a source: g_main_context_invoke would run the task right
  // here, on this thread, whenever the UI thread is between iterations.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_pending_call, &call, nullptr);
  // Attaching to the default context wakes that context's loop on the UI thread.
  g_source_attach(source, nullptr);
  // The context holds its own reference until the source is removed.
  g_source_unref(source);
  std::unique_lock<std::mutex> lock(call.mutex);
  // The stack-held PendingCall stays valid because the worker waits here until run_pending_call
  // has set done.
  call.done_signal.wait(lock, [&] { return call.done; });
  if (call.error) std::rethrow_exception(call.error);
}

bool run_pending(bool may_block) {
  // Returns whether any source was dispatched; with may_block false it returns at once when
  // nothing is pending.
  return g_main_context_iteration(nullptr, may_block ? TRUE : FALSE) != FALSE;
}

int run_message_loop() {
  BASE_CHECK(on_ui_thread());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The exit code starts at 0 for a loop that is quit without post_quit.
  message_loops().push_back({loop, 0});
  g_main_loop_run(loop);
  // Read after the run because post_quit may have stored a code while the loop ran.
  int exit_code = message_loops().back().exit_code;
  message_loops().pop_back();
  g_main_loop_unref(loop);
  return exit_code;
}

void post_quit(int exit_code) {
  BASE_CHECK(on_ui_thread());
  // With no loop running the call does nothing.
  if (message_loops().empty()) return;
  message_loops().back().exit_code = exit_code;
  g_main_loop_quit(message_loops().back().loop);
}

}  // namespace ui
