/*
 * Table tests of the text helpers parse_menu_text and gtk_accelerator_name, which need no display,
 * and of CommandMap's dispatch rules. Each failing check prints its input text, so the broken row
 * can be found.
 */
#include "tarvo/windows/ui/window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/windows/ui/command_map.h"

namespace ui {
namespace {

// "trailing&" shows that a lone '&' at the end is dropped, and "snake_case" shows that '_' is
// doubled so GTK does not read it as a mnemonic.
TEST(WindowTest, MenuTextsBecomeMnemonicsAndShortcuts) {
  const struct {
    const char* text;
    MenuText parsed;
  } kCases[] = {
      {"&Open\tCtrl+O", {"_Open", "Ctrl+O"}},
      {"E&xit\tAlt+F4", {"E_xit", "Alt+F4"}},
      {"Latest &News...", {"Latest _News...", ""}},
      {"Save &As...", {"Save _As...", ""}},
      {"Fish && Chips", {"Fish & Chips", ""}},
      {"snake_case &x", {"snake__case _x", ""}},
      {"trailing&", {"trailing", ""}},
  };
  for (const auto& c : kCases) EXPECT_EQ(parse_menu_text(c.text), c.parsed) << c.text;
}

// The empty results cover an empty text, a missing key after '+', an unknown modifier, a function
// key past F24 and an unknown key name.
TEST(WindowTest, ShortcutsBecomeGtkAcceleratorNames) {
  const struct {
    const char* shortcut;
    const char* name;
  } kCases[] = {
      {"Ctrl+O", "<Control>o"},
      {"Ctrl+S", "<Control>s"},
      {"Alt+F4", "<Alt>F4"},
      {"Ctrl+Shift+S", "<Control><Shift>s"},
      {"F12", "F12"},
      {"Del", "Delete"},
      {"", ""},
      {"Ctrl+", ""},
      {"Hyper+O", ""},
      {"F25", ""},
      {"Ctrl+Banana", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(gtk_accelerator_name(c.shortcut), c.name) << c.shortcut;
}

// 32781 is registered twice and the first registration wins, so the "shadowed" handler never runs.
// An unmapped id gives nullopt and calls no handler.
TEST(CommandMapTest, FirstHandlerForAnIdWinsInMapOrder) {
  std::vector<std::string> calls;
  CommandMap map;
  map.on(32781,
         [&] {
           calls.push_back("close");
           return 0;
         })
      .on(32779,
          [&] {
            calls.push_back("exit");
            return 0;
          })
      .on(32781, [&] {
        calls.push_back("shadowed");
        return 1;
      });
  EXPECT_EQ(map.dispatch(32781), 0);
  EXPECT_EQ(map.dispatch(32779), 0);
  EXPECT_EQ(map.dispatch(146), std::nullopt);
  EXPECT_TRUE(map.handles(32779));
  EXPECT_FALSE(map.handles(146));
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "exit"}));
}

}  // namespace
}  // namespace ui
