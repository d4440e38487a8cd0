// FakeDialogs: a stand-in for the desktop program's dialogs (ui::Dialogs)
// that records what would have been shown and answers from a script, so
// that window commands run without a display. Installed for its lifetime:
//
//   test_support::FakeDialogs dialogs;
//   dialogs.files.push_back({ui::FileChoice::Status::kChosen, dir.file("a.oq1")});
//   window.send_command(32783);
//   EXPECT_EQ(dialogs.message_boxes.at(0).caption, "Orvalis AI");

#ifndef TESTING_FAKE_DIALOGS_H_
#define TESTING_FAKE_DIALOGS_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tarvo/windows/ui/dialogs.h"

namespace test_support {

class FakeDialogs : public ui::Dialogs {
 public:
  struct MessageBox {
    GtkWindow* owner;
    std::string text;
    std::string caption;
    uint32_t style;
  };

  FakeDialogs() : before_(ui::set_dialogs(this)) {}
  ~FakeDialogs() override { ui::set_dialogs(before_); }
  FakeDialogs(const FakeDialogs&) = delete;
  FakeDialogs& operator=(const FakeDialogs&) = delete;

  int task_dialog(const ui::TaskDialogConfig& config) override {
    task_dialogs.push_back(config);
    return on_task_dialog ? on_task_dialog(config) : ui::kIdOk;
  }

  int message_box(GtkWindow* owner, const std::string& text, const std::string& caption,
                  uint32_t style) override {
    message_boxes.push_back({owner, text, caption, style});
    return ui::kIdOk;
  }

  // Answers from `files` in order; cancelled once they are used up.
  ui::FileChoice choose_file(GtkWindow*, const ui::FileDialog& dialog) override {
    file_dialogs.push_back(dialog);
    if (files.empty()) return ui::FileChoice();
    ui::FileChoice choice = files.front();
    files.pop_front();
    return choice;
  }

  void open_url(const std::string& url) override { opened_urls.push_back(url); }

  std::vector<ui::TaskDialogConfig> task_dialogs;
  std::function<int(const ui::TaskDialogConfig&)> on_task_dialog;
  std::vector<MessageBox> message_boxes;
  std::vector<ui::FileDialog> file_dialogs;
  std::deque<ui::FileChoice> files;
  std::vector<std::string> opened_urls;

 private:
  ui::Dialogs* before_;
};

inline ui::FileChoice chosen(std::string path) {
  ui::FileChoice choice;
  choice.status = ui::FileChoice::Status::kChosen;
  choice.path = std::move(path);
  return choice;
}

inline ui::FileChoice failed(uint32_t error) {
  ui::FileChoice choice;
  choice.status = ui::FileChoice::Status::kFailed;
  choice.error = error;
  return choice;
}

}  // namespace test_support

#endif  // TESTING_FAKE_DIALOGS_H_
