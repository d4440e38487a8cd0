// The main window on a (virtual) screen: the system summary, the catalogue's
// boxes and the run command. ORVALIS_SCREENSHOT_DIR, when set, receives a
// screenshot.

#include "tarvo/windows/main_window.h"

#include <gtk/gtk.h>

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/system_metrics.h"
#include "tarvo/inference/inference_device.h"
#include "tarvo/windows/application.h"
#include "testing/fake_dialogs.h"
#include "testing/gtk_test_util.h"

namespace tarvo {
namespace {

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
  EXPECT_EQ(window.control_text(MainWindow::kOperatingSystem), gadget::system_metric_value(3));
  EXPECT_EQ(window.control_text(MainWindow::kModel), gadget::system_metric_value(5));
  EXPECT_EQ(window.control_text(MainWindow::kMotherboard), gadget::system_metric_value(6));
  EXPECT_EQ(window.control_text(MainWindow::kMemory),
            gadget::system_metric_value(29) + " " + gadget::system_metric_value(30));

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
            device_name(3, 1, available_devices(3, 1).at(0)));
  EXPECT_TRUE(window.run_enabled());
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

}  // namespace
}  // namespace tarvo
