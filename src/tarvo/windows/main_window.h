// MainWindow: the desktop program's main window. It shows a short summary of
// the machine (operating system, model, motherboard, memory), lets the user
// choose an inference framework, backend and device from the catalogue, and
// starts a benchmark run, which shows in the progress dialog and ends in a
// results window or an error dialog. The shared commands (Open, Exit,
// About, the web pages, Install Command Line Tool) go to the Application.
//
// The content is laid out in layout units of 1/96 inch, scaled by the
// screen's dots per inch, from one table of child controls (build_controls);
// the window is as large as the two groups and cannot be resized. The ribbon
// sits above the content in the frame, so the controls need no shifting when
// its height changes.
//
// The catalogue is read once when the window is made; a selection change
// only refills the boxes below it from the stored lists, and a fill never
// calls itself through the boxes' change signals. A framework without
// backends (OpenVINO where its runtime is absent) leaves the lower boxes
// empty and the run button disabled, so no run can start with a choice
// that does not exist.
//
// A child control that cannot be made fails create() with an exception.
//
// The run itself is given by the program (set_run_function), normally
// run_inference_benchmark<BackendDriver> of main_window_run.h, so that the
// window does not depend on how a run reaches its backend.

#ifndef TARVO_WINDOWS_MAIN_WINDOW_H_
#define TARVO_WINDOWS_MAIN_WINDOW_H_

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/windows/ui/command_map.h"
#include "tarvo/windows/ui/layout.h"
#include "tarvo/windows/ui/window.h"

namespace tarvo {

// One child control of the main window, in layout units relative to the
// client area (group offsets added).
struct ChildControl {
  enum class Kind { kGroupBox, kLabel, kComboBox, kPushButton };
  int id = 0;
  Kind kind = Kind::kLabel;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  GtkWidget* widget = nullptr;
};

// The controls for a line height of `line_height` units, groups first and
// each followed by its children, positions relative to the client area.
// The localized texts come from the string table.
std::vector<ChildControl> build_controls(int line_height);

// The line height in units for a text line `pixels` high at vertical scale
// `scale_y`: pixels / scale_y, truncated.
int line_height_units(int pixels, float scale_y);

class MainWindow : public ui::FrameWindow {
 public:
  // Control ids.
  static constexpr int kLabel = 100;
  static constexpr int kModel = 101;
  static constexpr int kMotherboard = 105;
  static constexpr int kOperatingSystem = 111;
  static constexpr int kMemory = 112;
  static constexpr int kSystemGroup = 117;
  static constexpr int kFrameworkBox = 122;
  static constexpr int kBackendBox = 123;
  static constexpr int kDeviceBox = 124;
  static constexpr int kUnavailableNotice = 125;
  static constexpr int kInferenceGroup = 127;
  static constexpr int kRunButton = 146;
  // The menu's Run AI Benchmark command.
  static constexpr int kRunInferenceBenchmark = 32801;

  // Runs one benchmark for the chosen framework, backend and device, owned
  // by `owner`, and shows its outcome.
  using RunFunction = std::function<void(GtkWindow* owner, int framework, int backend, int device)>;

  MainWindow();

  void set_run_function(RunFunction run) { run_ = std::move(run); }

  // The value label texts and the boxes' entries and selections.
  std::string control_text(int id) const;
  std::vector<std::string> box_entries(int id) const;
  int box_selection(int id) const;
  void select(int id, int index);
  bool run_enabled() const;

  int OnRunInferenceBenchmark();
  void OnSelChange(int id);

 protected:
  std::vector<ui::MenuItem> menu() const override;
  std::vector<ui::Accelerator> accelerators() const override;
  std::vector<ui::RibbonGroup> ribbon() const override;
  GtkWidget* on_create() override;
  bool on_command(int id) override;
  // The main window's end is the program's: the message loop ends.
  void on_destroy() override;

 private:
  static void on_box_changed(GtkWidget* box, gpointer window);
  static void on_run_clicked(GtkWidget* button, gpointer window);

  GtkWidget* control(int id) const;
  void update_system_information();
  void fill_frameworks();
  void fill_backends();
  void fill_devices();
  // The selected framework's index; checked against the list.
  int framework_index() const;
  int backend_index(int framework_idx) const;

  std::vector<ChildControl> controls_;
  std::unordered_map<int, GtkWidget*> control_windows_;
  std::vector<int> frameworks_;
  std::vector<std::vector<int>> backends_;
  std::vector<std::vector<std::vector<int>>> devices_;
  ui::CommandMap commands_;
  RunFunction run_;
  // True while a fill changes the boxes: their change signals do nothing.
  bool filling_ = false;
};

}  // namespace tarvo

#endif  // TARVO_WINDOWS_MAIN_WINDOW_H_
