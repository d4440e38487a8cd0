// The main window on a (virtual) screen: the system summary, the catalogue's
// boxes and the run command. ORVALIS_SCREENSHOT_DIR, when set, receives a
// screenshot.

#include "tarvo/windows/main_window.h"

#include <gtk/gtk.h>

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "tarvo/inference/inference_device.h"
#include "tarvo/windows/application.h"
#include "testing/fake_dialogs.h"
#include "testing/gtk_test_util.h"
#include "testing/virtual_machine.h"

namespace tarvo {
namespace {

// A widget's rectangle in its top-level window's coordinates.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
};

Area area_of(GtkWidget* widget) {
  Area area;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  gtk_widget_translate_coordinates(widget, top, 0, 0, &area.x, &area.y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  area.width = allocation.width;
  area.height = allocation.height;
  return area;
}

bool apart(const Area& a, const Area& b, int gap) {
  return a.right() + gap <= b.x || b.right() + gap <= a.x || a.bottom() + gap <= b.y ||
         b.bottom() + gap <= a.y;
}

// The height a label needs for its text at the width it was given.
int needed_height(GtkWidget* label, int width) {
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_height_for_width(label, width, &minimum, &natural);
  return minimum;
}

// The window as shown: every control inside its group, clear of the group's
// title and border; no two controls of a group overlapping or touching;
// each label's text as high as its box's; no text cut; the same margin left
// and right and room below the last group.
void expect_tidy_layout(const MainWindow& window) {
  const std::vector<ChildControl>& controls = window.controls();
  // The system group and its rows (a row left out takes no place), then the
  // inference group and its nine controls.
  const size_t inference = controls.size() - 10;
  ASSERT_GE(controls.size(), 11u);
  ASSERT_EQ(controls[inference].id, MainWindow::kInferenceGroup);
  GtkWidget* top = GTK_WIDGET(window.window());
  const int window_width = gtk_widget_get_allocated_width(top);
  const int window_height = gtk_widget_get_allocated_height(top);
  for (size_t group : {size_t{0}, inference}) {
    const size_t end = group == 0 ? inference : controls.size();
    const Area frame = area_of(controls[group].widget);
    GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(controls[group].widget));
    const Area title_area = area_of(title);
    for (size_t i = group + 1; i < end; ++i) {
      const Area a = area_of(controls[i].widget);
      const std::string& what = controls[i].text;
      EXPECT_GE(a.x, frame.x + 4) << what;
      EXPECT_GE(a.y, title_area.bottom() + 2) << what;
      EXPECT_LE(a.right(), frame.right() - 4) << what;
      EXPECT_LE(a.bottom(), frame.bottom() - 4) << what;
      if (GTK_IS_LABEL(controls[i].widget)) {
        EXPECT_LE(needed_height(controls[i].widget, a.width), a.height) << what;
      }
      for (size_t j = i + 1; j < end; ++j) {
        // A label's rectangle may end where its own value or box begins;
        // nothing else may meet.
        const bool pair = j == i + 1 && controls[i].id == MainWindow::kLabel &&
                          (group == 0 || controls[j].kind == ChildControl::Kind::kComboBox);
        EXPECT_TRUE(apart(a, area_of(controls[j].widget), pair ? 0 : 2)) << what << " / " << controls[j].text;
      }
    }
  }
  // Each label's text stands level with its box's.
  for (size_t label : {inference + 1, inference + 3, inference + 5}) {
    const Area text = area_of(controls[label].widget);
    const Area box = area_of(controls[label + 1].widget);
    EXPECT_NEAR(text.y + text.height / 2.0, box.y + box.height / 2.0, 2.0) << controls[label].text;
  }
  const Area first = area_of(controls[0].widget);
  const Area last = area_of(controls[inference].widget);
  EXPECT_NEAR(first.x, window_width - first.right(), 1) << "left and right margins";
  EXPECT_GE(window_height - last.bottom(), first.x / 2) << "room below the last group";
}

TEST(MainWindowGuiTest, BoxesFollowTheCatalogueAndAnEmptyChoiceCannotRun) {
  Application application;
  Application::instance_ = &application;
  test_support::FakeDialogs dialogs;
  std::vector<std::tuple<int, int, int>> runs;
  MainWindow window;
  window.set_run_function([&](GtkWindow*, int framework, int backend, int device) {
    runs.emplace_back(framework, backend, device);
  });
  window.create();
  window.show();
  test_support::pump_for(0.3);

  EXPECT_STREQ(gtk_window_get_title(window.window()), "Orvalis AI");
  EXPECT_FALSE(gtk_window_get_resizable(window.window()));
  // The labels hold the machine's values, whatever they are here.
  for (const SystemRow& row : system_rows()) EXPECT_EQ(window.control_text(row.id), row.value) << row.label;

  std::vector<int> frameworks = available_frameworks();
  std::vector<std::string> names;
  for (int framework : frameworks) names.push_back(framework_name(framework));
  EXPECT_EQ(window.box_entries(MainWindow::kFrameworkBox), names);
  int onnx = 0;
  while (frameworks[onnx] != default_framework()) ++onnx;
  EXPECT_EQ(window.box_selection(MainWindow::kFrameworkBox), onnx);
  EXPECT_EQ(window.box_entries(MainWindow::kBackendBox).at(0), backend_name(3, 1));
  EXPECT_EQ(window.box_selection(MainWindow::kBackendBox), 0);
  EXPECT_EQ(window.box_selection(MainWindow::kDeviceBox), 0);
  EXPECT_EQ(window.box_entries(MainWindow::kDeviceBox).at(0),
            gadget::shown_text(device_name(3, 1, available_devices(3, 1).at(0))));
  EXPECT_TRUE(window.run_enabled());
  expect_tidy_layout(window);
  test_support::save_screenshot(window.window(), "main-window");

  // The run button and the menu command run the chosen devices alike.
  window.send_command(MainWindow::kRunButton);
  window.send_command(MainWindow::kRunInferenceBenchmark);
  std::tuple<int, int, int> chosen{3, 1, available_devices(3, 1).at(0)};
  EXPECT_EQ(runs, (std::vector<std::tuple<int, int, int>>{chosen, chosen}));

  // A framework without backends empties the boxes below and disables the
  // run: neither the button nor the menu starts one, and nothing fails.
  for (size_t i = 0; i < frameworks.size(); ++i) {
    if (!available_backends(frameworks[i]).empty()) continue;
    window.select(MainWindow::kFrameworkBox, static_cast<int>(i));
    EXPECT_TRUE(window.box_entries(MainWindow::kBackendBox).empty());
    EXPECT_TRUE(window.box_entries(MainWindow::kDeviceBox).empty());
    EXPECT_FALSE(window.run_enabled());
    window.send_command(MainWindow::kRunInferenceBenchmark);
    EXPECT_EQ(runs.size(), 2u);
  }
  window.select(MainWindow::kFrameworkBox, onnx);
  EXPECT_EQ(window.box_selection(MainWindow::kBackendBox), 0);
  EXPECT_EQ(window.box_selection(MainWindow::kDeviceBox), 0);
  EXPECT_TRUE(window.run_enabled());
  EXPECT_TRUE(dialogs.message_boxes.empty());

  window.destroy();
  Application::instance_ = nullptr;
}

// A virtual machine without DMI data: its model and board read "Unknown",
// its memory shows the size alone (the type is unknown) and the processor,
// whose brand is padded, lends the CPU device its name without the blanks.
TEST(MainWindowGuiTest, AVirtualMachineShowsNoBlankOrPaddedValue) {
  test_support::VirtualMachine vm;
  Application application;
  Application::instance_ = &application;
  MainWindow window;
  window.create();
  window.show();
  test_support::pump_for(0.3);

  EXPECT_EQ(window.control_text(MainWindow::kOperatingSystem), "Debian GNU/Linux 12 (bookworm) (64-bit)");
  EXPECT_EQ(window.control_text(MainWindow::kModel), "Unknown");
  EXPECT_EQ(window.control_text(MainWindow::kMotherboard), "Unknown");
  EXPECT_EQ(window.control_text(MainWindow::kMemory), gadget::system_metric_value(gadget::kMetricMemorySize));
  EXPECT_EQ(window.box_entries(MainWindow::kDeviceBox).at(0), test_support::VirtualMachine::kShownName);
  expect_tidy_layout(window);
  test_support::save_screenshot(window.window(), "main-window-virtual-machine");

  window.destroy();
  Application::instance_ = nullptr;
}

}  // namespace
}  // namespace tarvo
