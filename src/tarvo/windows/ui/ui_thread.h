// The UI thread of the desktop program and its message loop.
//
// GTK is single-threaded: every widget, and every object that the windows
// share, is touched only on the UI thread, the thread that called
// set_ui_thread. A worker thread reaches them through call_on_ui_thread,
// which runs a task on the UI thread and waits for it, as a synchronous
// window message does:
//
//   ui::call_on_ui_thread([&] { status_ = name; update_text(); });
//
// The UI thread never waits on a worker: it only runs the tasks that workers
// queue on the default GLib main context while its loops run. None of this
// needs a display; GTK itself is started by initialize_toolkit.

#ifndef TARVO_WINDOWS_UI_UI_THREAD_H_
#define TARVO_WINDOWS_UI_UI_THREAD_H_

#include <functional>

namespace ui {

// Records the calling thread as the UI thread. Called once at start-up (and
// by tests), before any other function here.
void set_ui_thread();
// True on the thread that set_ui_thread recorded.
bool on_ui_thread();

// Starts GTK on the calling thread and records it as the UI thread. False
// when there is no display to open.
[[nodiscard]] bool initialize_toolkit();

// Runs `task` on the UI thread and returns once it has run. On the UI thread
// the task runs at once, so the call never waits on itself; from any other
// thread it is queued on the default main context and the caller waits
// until a loop of the UI thread has run it. An exception that the task
// throws is thrown again in the caller.
void call_on_ui_thread(const std::function<void()>& task);

// Runs one iteration of the default main context on the UI thread, waiting
// for an event when `may_block`. True when something was dispatched.
bool run_pending(bool may_block);

// Runs the program's message loop until post_quit; returns the exit code
// given to post_quit. UI thread only (checked).
int run_message_loop();
// Ends the innermost loop of run_message_loop with `exit_code`. Modal
// dialogs that are open end as their own loops return. UI thread only
// (checked), like the loops it ends: a worker that wants the program to end
// asks through call_on_ui_thread.
void post_quit(int exit_code);

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_UI_THREAD_H_
