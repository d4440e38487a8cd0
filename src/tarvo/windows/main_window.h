// MainWindow: the desktop program's main window. It shows a short summary of
// the machine (operating system, model, motherboard, memory; a row whose
// value is blank is left out, see system_rows), lets the user
// choose an inference framework, backend and device from the catalogue, and
// starts a benchmark run, which shows in the progress dialog and ends in a
// results window or an error dialog. The shared commands (Open, Exit,
// About, the web pages, Install Command Line Tool) go to the Application.
//
// The content is laid out in layout units of 1/96 inch, scaled by the
// screen's dots per inch, from one table of child controls (build_controls)
// over what the screen's widgets measure (ControlMetrics: how tall a list
// box and a button are, how many lines the long texts take), so that no
// text is cut and no control overlaps another or its group's border. The
// window is as large as the two groups, with the same margin left and
// right when the ribbon is wider, and cannot be resized. The ribbon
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

// What the layout takes from the screen's font and widgets, in layout
// units. The defaults beside the line height are those of a classic desktop
// (a drop-down list 8 units taller than a line, a 30-unit button, a notice
// of one line and a description of three); the window measures its own.
struct ControlMetrics {
  int line_height = 0;
  // The height of a drop-down list box; 0 stands for line_height + 8.
  int box_height = 0;
  int button_height = 30;
  // Lines the notice and the description need at their widths.
  int notice_lines = 1;
  int description_lines = 3;
};

// One row of the system-information group: a plain label and the value
// label `id` beside it.
struct SystemRow {
  int id = 0;
  std::string label;
  std::string value;
};

// The rows of the system-information group for this machine, from the
// metric registry: operating system (3), model (5), motherboard (6) and
// memory (29 and 30), each as a screen shows it (gadget::shown_metric_text):
// without the blanks around it, and left out when its value is blank.
std::vector<SystemRow> system_rows();

// The controls for `metrics` and the system rows `rows` (every row, each
// reading "Unknown", when none are given), groups first and each followed by
// its children, positions relative to the client area. The localized texts
// come from the string table.
//
// Rows follow the heights: each list box is followed by a gap of 7 units,
// the description is as high as its lines, each label is centred on the
// height of the box beside it, the run button and the notice share one row
// as high as the taller of the two, each centred on it, and the notice ends
// 7 units before the button starts; a group reaches 7 units below its
// lowest child. The system rows stand one under the other, a row pitch of
// H + 7 apart, so a row left out leaves no gap. With the defaults this is the
// classic table: labels 4 units below their boxes, boxes at H + 7, 2H + 22
// and 3H + 37, the run row at 7H + 80.
std::vector<ChildControl> build_controls(const ControlMetrics& metrics, const std::vector<SystemRow>& rows);
std::vector<ChildControl> build_controls(const ControlMetrics& metrics);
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

  // The controls as laid out, with their widgets once created.
  const std::vector<ChildControl>& controls() const { return controls_; }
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
