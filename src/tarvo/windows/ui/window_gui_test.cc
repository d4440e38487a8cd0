/*
 * Drives a real FrameWindow through GTK: TestFrame's menu item, accelerator and ribbon button are
 * found and triggered as a user would trigger them, and the ids that reach on_command through a
 * CommandMap are recorded. The test then checks that a throwing handler produces exactly one error
 * message box owned by the window. It also checks that Close destroys the window and, through
 * on_final_message, the object itself. FakeDialogs records message boxes instead of showing them.
 */
#include "tarvo/windows/ui/window.h"

#include <gtk/gtk.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/windows/ui/command_map.h"
#include "testing/fake_dialogs.h"
#include "testing/gtk_test_util.h"

namespace ui {
namespace {

// A frame with one menu, one accelerator and one ribbon button, recording the
// commands it receives; it owns itself and records its own end.
class TestFrame : public FrameWindow {
 public:
  // 32780 is sent by both Open and Ctrl+O, 32799 by the CSV button, and 32781 by Close, whose
  // handler destroys the window. 32786 is only sent directly by the test, and its handler throws.
  TestFrame(std::vector<int>* received, bool* finished) : received_(received), finished_(finished) {
    commands_
        .on(32780,
            [this] {
              received_->push_back(32780);
              return 0;
            })
        .on(32799,
            [this] {
              received_->push_back(32799);
              return 0;
            })
        .on(32781,
            [this] {
              destroy();
              return 0;
            })
        .on(32786, []() -> int { throw std::runtime_error("the service is down"); });
  }

 protected:
  std::vector<MenuItem> menu() const override {
    return {MenuItem("&File",
                     {MenuItem("&Open\tCtrl+O", 32780), MenuItem::separator(), MenuItem("&Close", 32781)})};
  }
  std::vector<Accelerator> accelerators() const override { return {{"Ctrl+O", 32780}}; }
  std::vector<RibbonGroup> ribbon() const override { return {{"Export", {{32799, "CSV", "Export as CSV"}}}}; }
  GtkWidget* on_create() override { return gtk_label_new("content"); }
  bool on_command(int id) override { return commands_.dispatch(id).has_value(); }
  // The flag is set before delete this, because no member can be touched afterwards; the test
  // reads the flag through its own pointer.
  void on_final_message() override {
    *finished_ = true;
    delete this;
  }

 private:
  CommandMap commands_;
  std::vector<int>* received_;
  bool* finished_;
};

// Depth-first search by the label as GTK stores it, so mnemonic labels match with their '_'. A
// submenu is not a container child of its item, so it is searched explicitly before the item's
// children.
GtkWidget* find_by_label(GtkWidget* root, const std::string& label) {
  if (GTK_IS_BUTTON(root) || GTK_IS_MENU_ITEM(root)) {
    const char* text = GTK_IS_BUTTON(root) ? gtk_button_get_label(GTK_BUTTON(root))
                                           : gtk_menu_item_get_label(GTK_MENU_ITEM(root));
    if (text && label == text) return root;
  }
  GtkWidget* found = nullptr;
  if (GTK_IS_MENU_ITEM(root) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(root)))
    found = find_by_label(gtk_menu_item_get_submenu(GTK_MENU_ITEM(root)), label);
  if (!found && GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* item = children; item && !found; item = item->next)
      found = find_by_label(GTK_WIDGET(item->data), label);
    g_list_free(children);
  }
  return found;
}

TEST(FrameWindowGuiTest, MenusRibbonAndAcceleratorsSendCommandIdsAndTheWindowEndsItself) {
  test_support::FakeDialogs dialogs;
  std::vector<int> received;
  bool finished = false;
  auto* frame = new TestFrame(&received, &finished);
  frame->set_title("Frame - Orvalis AI");
  frame->create();
  frame->show();
  GtkWindow* window = frame->window();
  // Pumps the loop until the window is mapped, so the synthesized key event below can reach it.
  ASSERT_TRUE(test_support::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  EXPECT_STREQ(gtk_window_get_title(window), "Frame - Orvalis AI");

  GtkWidget* open = find_by_label(GTK_WIDGET(window), "_Open");
  ASSERT_NE(open, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(open));
  GtkWidget* csv = find_by_label(GTK_WIDGET(window), "CSV");
  ASSERT_NE(csv, nullptr);
  gtk_button_clicked(GTK_BUTTON(csv));
  // The accelerator reaches the same handler as the Open item, which is why 32780 appears twice.
  test_support::send_key(window, GDK_KEY_o, GDK_CONTROL_MASK);
  EXPECT_EQ(received, (std::vector<int>{32780, 32799, 32780}));

  // A handler that throws is reported, and the window stays.
  frame->send_command(32786);
  ASSERT_EQ(dialogs.message_boxes.size(), 1u);
  EXPECT_EQ(dialogs.message_boxes[0].text, "The command could not be completed: the service is down");
  EXPECT_EQ(dialogs.message_boxes[0].owner, window);
  EXPECT_EQ(dialogs.message_boxes[0].style, kMbOk | kMbIconError);

  // Close destroys the window, and the window frees itself.
  gtk_menu_item_activate(GTK_MENU_ITEM(find_by_label(GTK_WIDGET(window), "_Close")));
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace ui
