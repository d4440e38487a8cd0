#include "tarvo/windows/main_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "base/logging.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/error.h"
#include "tarvo/inference/inference_device.h"
#include "tarvo/windows/application.h"
#include "tarvo/windows/ui/glib_ptr.h"
#include "tarvo/windows/ui/ui_thread.h"

namespace tarvo {
namespace {

constexpr char kTitle[] = "Orvalis AI";
// Where the inference group's long texts and the run button stand, in units.
constexpr int kDescriptionWidth = 438;
constexpr int kButtonX = 271;
constexpr int kNoticeX = 14;
constexpr int kNoticeWidth = kButtonX - 7 - kNoticeX;  // 7 units short of the button
// The sentence whose height on screen is the line height.
constexpr char kMeasureText[] = "Orvalis works best when it is the only application running";

ChildControl make(int id, ChildControl::Kind kind, std::string text, int x, int y, int width, int height) {
  ChildControl control;
  control.id = id;
  control.kind = kind;
  control.text = std::move(text);
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  return control;
}

// Appends `group` at (x, y) and its children, moved by the group's
// position; the group's height reaches 7 units past its lowest child.
void add_group(std::vector<ChildControl>* controls, ChildControl group, std::vector<ChildControl> children) {
  int bottom = group.y;
  for (ChildControl& child : children) {
    child.x += group.x;
    child.y += group.y;
    bottom = std::max(bottom, child.y + child.height);
  }
  group.height = bottom - group.y + 7;
  controls->push_back(std::move(group));
  for (ChildControl& child : children) controls->push_back(std::move(child));
}

// The height in pixels that `widget` asks for inside `host`, at `width`
// pixels when it is given; the widget goes afterwards. Inside the window it
// takes the window's style, which a widget on its own does not.
int natural_height(GtkContainer* host, GtkWidget* widget, int width = -1) {
  gtk_container_add(host, widget);
  gtk_widget_show(widget);  // a hidden widget's style is not worked out
  int minimum = 0;
  int natural = 0;
  if (width > 0) {
    gtk_widget_get_preferred_height_for_width(widget, width, &minimum, &natural);
  } else {
    gtk_widget_get_preferred_height(widget, &minimum, &natural);
  }
  gtk_widget_destroy(widget);
  return natural;
}

// Pixels to whole units, rounded up.
int units_up(int pixels, float scale) {
  if (!(scale > 0.0f)) scale = 1.0f;
  return static_cast<int>(std::ceil(static_cast<float>(pixels) / scale - 0.01f));
}

// Lines of `line_pixels` that `pixels` take, one pixel of slack allowed.
int lines_of(int pixels, int line_pixels) {
  if (line_pixels <= 0) return 1;
  return std::max(1, (pixels - 2) / line_pixels + 1);
}

// A label that wraps, as the long texts of the window do.
GtkWidget* wrapping_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  return label;
}

// What the layout needs to know of this screen's widgets, measured inside
// `host`, a container of the window: how tall a list box and the run button
// are, and how many lines the notice and the description take at their
// widths (the table's, at the screen's scale).
ControlMetrics measure_controls(GtkContainer* host, int line_height, int line_pixels, ui::Scale scale) {
  ControlMetrics metrics;
  metrics.line_height = line_height;
  base::StringTable& texts = base::StringTable::instance();
  const auto pixels_across = [&](int units) { return ui::to_pixels({0, 0, units, 0}, scale, 0).width; };

  GtkWidget* box = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(box), "ONNX");
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), 0);
  metrics.box_height = std::max(line_height + 8, units_up(natural_height(host, box), scale.y));
  metrics.button_height = std::max(
      30, units_up(natural_height(host,
                                  gtk_button_new_with_label(texts.format("run_inference_benchmark").c_str())),
                   scale.y));
  metrics.notice_lines = lines_of(natural_height(host, wrapping_label(texts.format("inference_unavailable")),
                                                 pixels_across(kNoticeWidth)),
                                  line_pixels);
  metrics.description_lines =
      lines_of(natural_height(host, wrapping_label(texts.format("inference_benchmark_description")),
                              pixels_across(kDescriptionWidth)),
               line_pixels);
  return metrics;
}

}  // namespace

std::vector<SystemRow> system_rows() {
  const auto shown = [](int32_t id) {
    return gadget::shown_metric_text(id, gadget::system_metric_value(id), gadget::system_metric_ivalue(id));
  };
  // Size and type; either may be missing.
  const std::string memory =
      gadget::shown_text(shown(gadget::kMetricMemorySize) + " " + shown(gadget::kMetricMemoryType));
  const SystemRow all[] = {
      {MainWindow::kOperatingSystem, "Operating System:", shown(gadget::kMetricOs)},
      {MainWindow::kModel, "Model:", shown(gadget::kMetricModel)},
      {MainWindow::kMotherboard, "Motherboard:", shown(gadget::kMetricMotherboard)},
      {MainWindow::kMemory, "Memory:", memory},
  };
  std::vector<SystemRow> rows;
  for (const SystemRow& row : all) {
    if (!row.value.empty()) rows.push_back({row.id, row.label, base::to_valid_utf8(row.value)});
  }
  return rows;
}

std::vector<ChildControl> build_controls(const ControlMetrics& metrics, const std::vector<SystemRow>& rows) {
  using Kind = ChildControl::Kind;
  base::StringTable& texts = base::StringTable::instance();
  const int h = metrics.line_height;
  const int p = h + 7;
  const int box = metrics.box_height > 0 ? metrics.box_height : h + 8;
  std::vector<ChildControl> system_children;
  int row_y = p;
  for (const SystemRow& row : rows) {
    system_children.push_back(make(MainWindow::kLabel, Kind::kLabel, row.label, 14, row_y, 160, h));
    system_children.push_back(make(row.id, Kind::kLabel, row.value, 174, row_y, 300, h));
    row_y += p;
  }
  std::vector<ChildControl> controls;
  add_group(&controls,
            make(MainWindow::kSystemGroup, Kind::kGroupBox, texts.format("sysinfo_title"), 7, 7, 480, 0),
            std::move(system_children));
  const ChildControl& system = controls.front();

  // Three rows of a label and its list box, the description below them,
  // then the run row: the notice left, the run button right.
  const int first_box = h + 7;
  const int label_offset = (box - h) / 2;
  const auto box_y = [&](int row) { return first_box + row * (box + 7); };
  const int description_y = box_y(2) + box + 14;
  // The description's rectangle holds its lines and no more, so that it
  // reaches into no other row.
  const int description_lines = std::max(3, metrics.description_lines);
  const int run_row_y = description_y + description_lines * h + 21;
  const int notice_height = std::max(1, metrics.notice_lines) * h;
  const int run_row_height = std::max(metrics.button_height, notice_height);
  add_group(
      &controls,
      make(MainWindow::kInferenceGroup, Kind::kGroupBox, texts.format("inference_benchmark"), 7,
           system.y + system.height + 7, 480, 0),
      {
          make(MainWindow::kLabel, Kind::kLabel, "AI Framework:", 14, box_y(0) + label_offset, 160, h),
          make(MainWindow::kFrameworkBox, Kind::kComboBox, "", 174, box_y(0), 240, box),
          make(MainWindow::kLabel, Kind::kLabel, "AI Backend:", 14, box_y(1) + label_offset, 160, h),
          make(MainWindow::kBackendBox, Kind::kComboBox, "", 174, box_y(1), 240, box),
          make(MainWindow::kLabel, Kind::kLabel, "AI Device:", 14, box_y(2) + label_offset, 160, h),
          make(MainWindow::kDeviceBox, Kind::kComboBox, "", 174, box_y(2), 240, box),
          make(MainWindow::kLabel, Kind::kLabel, texts.format("inference_benchmark_description"), 14,
               description_y, kDescriptionWidth, description_lines * h),
          make(MainWindow::kUnavailableNotice, Kind::kLabel, texts.format("inference_unavailable"), kNoticeX,
               run_row_y + (run_row_height - notice_height) / 2, kNoticeWidth, notice_height),
          make(MainWindow::kRunButton, Kind::kPushButton, texts.format("run_inference_benchmark"), kButtonX,
               run_row_y + (run_row_height - metrics.button_height) / 2, 200, metrics.button_height),
      });
  return controls;
}

std::vector<ChildControl> build_controls(const ControlMetrics& metrics) {
  return build_controls(metrics, {
                                     {MainWindow::kOperatingSystem, "Operating System:", "Unknown"},
                                     {MainWindow::kModel, "Model:", "Unknown"},
                                     {MainWindow::kMotherboard, "Motherboard:", "Unknown"},
                                     {MainWindow::kMemory, "Memory:", "Unknown"},
                                 });
}

std::vector<ChildControl> build_controls(int line_height) {
  ControlMetrics metrics;
  metrics.line_height = line_height;
  return build_controls(metrics);
}

int line_height_units(int pixels, float scale_y) {
  if (!(scale_y > 0.0f)) scale_y = 1.0f;
  return static_cast<int>(static_cast<float>(pixels) / scale_y);
}

MainWindow::MainWindow() {
  commands_.on(Application::kExit, Application::route(&Application::OnExit))
      .on(Application::kInstallTool,
          Application::route(&Application::OnInstallTool, [this] { return window(); }))
      .on(Application::kOpen, Application::route(&Application::OnOpen, [this] { return window(); }))
      .on(kRunInferenceBenchmark, [this] { return OnRunInferenceBenchmark(); })
      .on(kRunButton, [this] { return OnRunInferenceBenchmark(); });
  Application::route_help_commands(commands_);
  set_title(kTitle);
}

std::vector<ui::MenuItem> MainWindow::menu() const {
  using ui::MenuItem;
  return {
      MenuItem("&File", {MenuItem("&Open\tCtrl+O", Application::kOpen), MenuItem::separator(),
                         MenuItem("E&xit\tAlt+F4", Application::kExit)}),
      MenuItem("&Benchmarks", {MenuItem("Run &AI Benchmark...", kRunInferenceBenchmark)}),
      MenuItem("&Tools", {MenuItem("&Install Command Prompt Tool", Application::kInstallTool)}),
      MenuItem("&Help", {MenuItem("&About", Application::kAbout), MenuItem::separator(),
                         MenuItem("&License", Application::kLicense),
                         MenuItem("A&cknowledgements", Application::kAcknowledgements), MenuItem::separator(),
                         MenuItem("Latest &News...", Application::kNews),
                         MenuItem("&Send Feedback...", Application::kSendFeedback)}),
  };
}

std::vector<ui::Accelerator> MainWindow::accelerators() const { return {{"Ctrl+O", Application::kOpen}}; }

std::vector<ui::RibbonGroup> MainWindow::ribbon() const {
  return {
      {"File", {{Application::kOpen, "Open", "Open (Ctrl+O)"}, {Application::kExit, "Exit", ""}}},
      {"Tools", {{Application::kInstallTool, "Install Command Line Tool", ""}}},
      {"Help", {{Application::kHelp, "Help", ""}, {Application::kNews, "News", ""}}},
  };
}

GtkWidget* MainWindow::on_create() {
  GtkWindow* frame = window();
  gtk_widget_set_name(GTK_WIDGET(frame), "Main Window");
  gtk_window_set_resizable(frame, FALSE);

  int dpi = ui::screen_dpi();
  ui::Scale scale = ui::scale_for_dpi(dpi, dpi);
  ui::GObjectPtr<PangoLayout> measure(gtk_widget_create_pango_layout(GTK_WIDGET(frame), kMeasureText));
  int text_width = 0;
  int text_height = 0;
  pango_layout_get_pixel_size(measure.get(), &text_width, &text_height);
  const int line = line_height_units(text_height, scale.y);
  // The frame's column (menu, ribbon) is in the window already; the
  // measuring widgets go there for a moment.
  GtkWidget* column = gtk_bin_get_child(GTK_BIN(frame));
  if (!column || !GTK_IS_CONTAINER(column))
    throw std::runtime_error("The main window has no column to measure its controls in");
  // The machine's rows hold their values from the start: a row left out
  // takes no room.
  controls_ =
      build_controls(measure_controls(GTK_CONTAINER(column), line, text_height, scale), system_rows());
  const int char_width = ui::dialog_base_units(GTK_WIDGET(frame)).x;

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_name(fixed, "content");
  // A ribbon wider than the groups leaves the same margin on both sides.
  gtk_widget_set_halign(fixed, GTK_ALIGN_CENTER);
  for (ChildControl& control : controls_) {
    ui::Rect pixels = ui::to_pixels({control.x, control.y, control.width, control.height}, scale, 0);
    GtkWidget* widget = nullptr;
    switch (control.kind) {
      case ChildControl::Kind::kGroupBox:
        widget = gtk_frame_new(control.text.c_str());
        break;
      case ChildControl::Kind::kLabel: {
        widget = gtk_label_new(control.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        // Long texts wrap inside their rectangle; the others stay on one
        // line and are cut at its end.
        if (control.height > 2 * line || control.id == kUnavailableNotice) {
          gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
          // About as many characters as the rectangle is wide, so that the
          // label asks for its rectangle and no more.
          gtk_label_set_max_width_chars(GTK_LABEL(widget),
                                        std::max(1, pixels.width / std::max(1, char_width)));
        } else {
          gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        }
        break;
      }
      case ChildControl::Kind::kComboBox:
        widget = gtk_combo_box_text_new();
        // A long device name is cut, not allowed to widen the box.
        if (GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget))) {
          g_object_set(cells->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
          g_list_free(cells);
        }
        g_object_set_data(G_OBJECT(widget), "orvalis-control-id", GINT_TO_POINTER(control.id));
        g_signal_connect(widget, "changed", G_CALLBACK(&MainWindow::on_box_changed), this);
        break;
      case ChildControl::Kind::kPushButton:
        widget = gtk_button_new_with_label(control.text.c_str());
        g_signal_connect(widget, "clicked", G_CALLBACK(&MainWindow::on_run_clicked), this);
        break;
    }
    if (!widget)
      throw std::runtime_error(fmt::format("The main window's control {} could not be made", control.id));
    gtk_widget_set_size_request(widget, pixels.width, pixels.height);
    gtk_fixed_put(GTK_FIXED(fixed), widget, pixels.x, pixels.y);
    control.widget = widget;
    control_windows_[control.id] = widget;
  }

  // As large as the groups, reaching past the inference group by the
  // groups' left offset.
  const ChildControl& system = controls_.front();
  for (const ChildControl& control : controls_) {
    if (control.id != kInferenceGroup) continue;
    ui::Rect last = ui::to_pixels({control.x, control.y, control.width, control.height}, scale, 0);
    ui::Rect first = ui::to_pixels({system.x, system.y, system.width, system.height}, scale, 0);
    gtk_widget_set_size_request(fixed, last.x + last.width + first.x, last.y + last.height + first.x);
  }

  frameworks_ = available_frameworks();
  backends_.clear();
  devices_.clear();
  for (int framework : frameworks_) {
    backends_.push_back(available_backends(framework));
    devices_.emplace_back();
    for (int backend : backends_.back()) devices_.back().push_back(available_devices(framework, backend));
  }
  fill_frameworks();
  fill_backends();
  fill_devices();
  return fixed;
}

bool MainWindow::on_command(int id) { return commands_.dispatch(id).has_value(); }

void MainWindow::on_destroy() { ui::post_quit(1); }

GtkWidget* MainWindow::control(int id) const {
  auto found = control_windows_.find(id);
  return found == control_windows_.end() ? nullptr : found->second;
}

std::string MainWindow::control_text(int id) const {
  GtkWidget* widget = control(id);
  return widget && GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget)) : std::string();
}

std::vector<std::string> MainWindow::box_entries(int id) const {
  std::vector<std::string> entries;
  GtkWidget* widget = control(id);
  if (!widget) return entries;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
  GtkTreeIter iter;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
       more = gtk_tree_model_iter_next(model, &iter)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    ui::GCharPtr owned(text);
    entries.emplace_back(text ? text : "");
  }
  return entries;
}

int MainWindow::box_selection(int id) const {
  GtkWidget* widget = control(id);
  return widget ? gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) : -1;
}

void MainWindow::select(int id, int index) {
  if (GtkWidget* widget = control(id)) gtk_combo_box_set_active(GTK_COMBO_BOX(widget), index);
}

bool MainWindow::run_enabled() const {
  GtkWidget* button = control(kRunButton);
  return button && gtk_widget_get_sensitive(button);
}

void MainWindow::on_box_changed(GtkWidget* box, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->filling_) return;
  int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "orvalis-control-id"));
  try {
    self->OnSelChange(id);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Changing the selection failed: " << e.what();
  }
}

void MainWindow::on_run_clicked(GtkWidget*, gpointer data) {
  static_cast<MainWindow*>(data)->send_command(kRunButton);
}

void MainWindow::OnSelChange(int id) {
  if (id == kFrameworkBox) {
    fill_backends();
    fill_devices();
  } else if (id == kBackendBox) {
    fill_devices();
  }
}

int MainWindow::framework_index() const {
  int framework_idx = box_selection(kFrameworkBox);
  TARVO_CHECK(framework_idx >= 0 && framework_idx < static_cast<int>(frameworks_.size()));
  return framework_idx;
}

int MainWindow::backend_index(int framework_idx) const {
  int backend_idx = box_selection(kBackendBox);
  TARVO_CHECK(backend_idx >= 0 && backend_idx < static_cast<int>(backends_[framework_idx].size()));
  return backend_idx;
}

void MainWindow::fill_frameworks() {
  GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(control(kFrameworkBox));
  filling_ = true;
  gtk_combo_box_text_remove_all(box);
  for (size_t i = 0; i < frameworks_.size(); ++i) {
    gtk_combo_box_text_append_text(box, framework_name(frameworks_[i]).c_str());
    if (frameworks_[i] == default_framework())
      gtk_combo_box_set_active(GTK_COMBO_BOX(box), static_cast<int>(i));
  }
  if (gtk_combo_box_get_active(GTK_COMBO_BOX(box)) < 0 && !frameworks_.empty())
    gtk_combo_box_set_active(GTK_COMBO_BOX(box), 0);
  filling_ = false;
}

void MainWindow::fill_backends() {
  int framework_idx = framework_index();
  int framework = frameworks_[framework_idx];
  GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(control(kBackendBox));
  filling_ = true;
  gtk_combo_box_text_remove_all(box);
  for (int backend : backends_[framework_idx])
    gtk_combo_box_text_append_text(box, backend_name(framework, backend).c_str());
  if (!backends_[framework_idx].empty()) gtk_combo_box_set_active(GTK_COMBO_BOX(box), 0);
  filling_ = false;
}

void MainWindow::fill_devices() {
  int framework_idx = framework_index();
  GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(control(kDeviceBox));
  filling_ = true;
  gtk_combo_box_text_remove_all(box);
  bool any = false;
  // A framework without backends leaves the device box empty, not a failed
  // check: the run button says that nothing can run.
  if (!backends_[framework_idx].empty()) {
    int backend_idx = backend_index(framework_idx);
    int framework = frameworks_[framework_idx];
    int backend = backends_[framework_idx][backend_idx];
    // A device named after the processor shows its name without the brand's
    // padding.
    for (int device : devices_[framework_idx][backend_idx])
      gtk_combo_box_text_append_text(
          box, base::to_valid_utf8(gadget::shown_text(device_name(framework, backend, device))).c_str());
    any = !devices_[framework_idx][backend_idx].empty();
    if (any) gtk_combo_box_set_active(GTK_COMBO_BOX(box), 0);
  }
  filling_ = false;
  if (GtkWidget* button = control(kRunButton)) gtk_widget_set_sensitive(button, any);
}

int MainWindow::OnRunInferenceBenchmark() {
  // The menu command reaches here also while the button is disabled.
  if (!run_enabled()) return 0;
  int framework_idx = framework_index();
  int backend_idx = backend_index(framework_idx);
  int device_idx = box_selection(kDeviceBox);
  TARVO_CHECK(device_idx >= 0 && device_idx < static_cast<int>(devices_[framework_idx][backend_idx].size()));
  int framework = frameworks_[framework_idx];
  int backend = backends_[framework_idx][backend_idx];
  int device = devices_[framework_idx][backend_idx][device_idx];
  if (run_) {
    run_(window(), framework, backend, device);
  } else {
    LOG(ERROR) << "No benchmark run is set up";
  }
  return 0;
}

}  // namespace tarvo
