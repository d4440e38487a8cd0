// The command-line tool installer against a session environment in a
// temporary home folder, its dialogs recorded (FakeDialogs).

#include "tarvo/windows/install_tool.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/platform_directory.h"
#include "tarvo/windows/application.h"
#include "testing/fake_dialogs.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using Result = EnvironmentEdit::Result;

// Every case adds this directory, and the expected texts below spell it out literally, so a new
// value needs those strings changed too.
const std::string kDir = "/opt/orvalis-ai";

// Entries are the pieces of the value between ':' separators and must equal the directory byte for
// byte. An empty value gets the bare directory with no leading ':', and a value ending in ':' gets
// the directory straight after that separator rather than after a second one.
TEST(InstallToolTest, PathEntriesAreMatchedWhole) {
  const struct {
    const char* path;
    std::optional<std::string> result;  // nullopt: already there, nothing written
  } kCases[] = {
      {"", kDir},
      {"${PATH}", "${PATH}:" + kDir},
      {"/usr/bin:", "/usr/bin:" + kDir},  // no empty entry added
      {"/opt/orvalis-ai", std::nullopt},
      {"${PATH}:/opt/orvalis-ai:/bin", std::nullopt},
      {"::/opt/orvalis-ai", std::nullopt},
      {"/opt/orvalis-ai-old:/bin", "/opt/orvalis-ai-old:/bin:" + kDir},  // a prefix is not the entry
      {"/opt/orvalis-ai/bin", "/opt/orvalis-ai/bin:" + kDir},
      {"/OPT/Orvalis-AI", "/OPT/Orvalis-AI:" + kDir},
  };
  // The input is streamed so that a failing case names which path it was.
  for (const auto& c : kCases) EXPECT_EQ(path_with_directory(c.path, kDir), c.result) << c.path;
}

// Works on text alone, with no file. A rewritten PATH line loses the blanks around its key and
// value, as in the case where " PATH = ${PATH}:/b " becomes "PATH=${PATH}:/b:/opt/orvalis-ai".
TEST(InstallToolTest, TheEnvironmentGainsOnePathEntryAndKeepsItsOtherLines) {
  const struct {
    const char* name;
    std::string before;
    Result result;
    std::string after;  // kAdded only
  } kCases[] = {
      {"no file yet", "", Result::kAdded, "PATH=${PATH}:/opt/orvalis-ai\n"},
      {"other lines", "# mine\nEDITOR=vi", Result::kAdded,
       "# mine\nEDITOR=vi\nPATH=${PATH}:/opt/orvalis-ai\n"},
      {"a PATH line", "PATH=${PATH}:/opt/x\nLANG=C\n", Result::kAdded,
       "PATH=${PATH}:/opt/x:/opt/orvalis-ai\nLANG=C\n"},
      {"the last PATH line takes it", "PATH=/a\n PATH = ${PATH}:/b \n", Result::kAdded,
       "PATH=/a\nPATH=${PATH}:/b:/opt/orvalis-ai\n"},
      {"present in an earlier line", "PATH=${PATH}:/opt/orvalis-ai\nPATH=${PATH}:/b\n", Result::kPresent, ""},
      {"present, blanks around", "PATH = /opt/orvalis-ai \r\n", Result::kPresent, ""},
      {"a comment is no PATH line", "#PATH=/opt/orvalis-ai\n", Result::kAdded,
       "#PATH=/opt/orvalis-ai\nPATH=${PATH}:/opt/orvalis-ai\n"},
      {"PATHS is another key", "PATHS=/opt/orvalis-ai\n", Result::kAdded,
       "PATHS=/opt/orvalis-ai\nPATH=${PATH}:/opt/orvalis-ai\n"},
      {"4096 bytes", "PATH=" + std::string(kMaxPathBytes, 'a'), Result::kAdded,
       "PATH=" + std::string(kMaxPathBytes, 'a') + ":/opt/orvalis-ai"},
      {"4097 bytes", "PATH=" + std::string(kMaxPathBytes + 1, 'a'), Result::kRefused, ""},
  };
  // A text without a final newline, such as the 4096-byte case, gets none added when its PATH line
  // is extended.
  for (const auto& c : kCases) {
    EnvironmentEdit edit = add_path_entry(c.before, kDir);
    EXPECT_EQ(edit.result, c.result) << c.name << ": " << edit.error;
    if (c.result != Result::kAdded) continue;
    EXPECT_EQ(edit.text, c.after) << c.name;
    // The text written holds the entry (or has grown past the limit).
    EnvironmentEdit again = add_path_entry(edit.text, kDir);
    // Worked number for the 4096 case: 4096 bytes plus ":/opt/orvalis-ai" (16 bytes) make a
    // 4112-byte value, more than kMaxPathBytes, so the second pass refuses instead of finding the
    // entry. Every other expected text is short, so it must come back kPresent.
    EXPECT_EQ(again.result, c.after.size() > kMaxPathBytes ? Result::kRefused : Result::kPresent) << c.name;
  }
}

// Each of these would be read as something other than one entry. ':' splits it, '$' and '\\' are
// expanded or escaped, the newline starts a line of its own ("PATH=/evil"), the tab is a control
// character, and a trailing blank is trimmed.
TEST(InstallToolTest, ADirectoryTheSessionWouldReadOtherwiseIsRefused) {
  for (const char* directory : {"", "opt/orvalis", "/opt/a:b", "/opt/$HOME", "/opt/a\\b",
                                "/opt/a\nPATH=/evil", "/opt/a\tb", "/opt/a "}) {
    EnvironmentEdit edit = add_path_entry("", directory);
    EXPECT_EQ(edit.result, Result::kRefused) << directory;
    EXPECT_FALSE(edit.error.empty()) << directory;
  }
  // A blank inside the directory is accepted; only a blank at its end is refused.
  EXPECT_EQ(add_path_entry("", "/home/me/My Programs/orvalis").result, Result::kAdded);
}

TEST(InstallToolTest, TheFileIsWrittenWholeOrLeftAsItWas) {
  test_support::TempDir dir;
  // Folders are made, private to the user; twice in a row writes once.
  const std::string file = dir.file("home/.config/environment.d/60-orvalis-ai.conf");
  // Home, .config and environment.d are all missing, so this call also makes the folders.
  ASSERT_TRUE(add_directory_to_path(file, kDir));
  EXPECT_EQ(test_support::read_file(file), "PATH=${PATH}:/opt/orvalis-ai\n");
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("home/.config").c_str(), &status), 0);
  // Only .config is checked for mode 0700: the first folder made under the missing home.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  std::filesystem::file_time_type written = std::filesystem::last_write_time(file);
  ASSERT_TRUE(add_directory_to_path(file, kDir));
  EXPECT_EQ(test_support::read_file(file), "PATH=${PATH}:/opt/orvalis-ai\n");
  // An unchanged write time shows that the second call found the entry and wrote nothing, yet
  // still returned true.
  EXPECT_EQ(std::filesystem::last_write_time(file), written);

  // Refused and unreadable: nothing is written.
  const std::string too_long = dir.write("long.conf", "PATH=" + std::string(kMaxPathBytes + 1, 'a') + "\n");
  // Refused on the PATH line's length, and the file keeps its exact bytes.
  EXPECT_FALSE(add_directory_to_path(too_long, kDir));
  EXPECT_EQ(test_support::read_file(too_long), "PATH=" + std::string(kMaxPathBytes + 1, 'a') + "\n");
  // Every byte is '#', so every line is a comment; the file is refused on its size alone, one byte
  // over the limit.
  const std::string large = dir.write("large.conf", std::string(kMaxEnvironmentFileBytes + 1, '#'));
  EXPECT_FALSE(add_directory_to_path(large, kDir));
  EXPECT_EQ(test_support::read_file(large).size(), kMaxEnvironmentFileBytes + 1);
  // A folder given as the file cannot be read as one.
  EXPECT_FALSE(add_directory_to_path(dir.path(), kDir));  // a folder
  // "" is what session_environment_file returns when there is no home folder.
  EXPECT_FALSE(add_directory_to_path("", kDir));          // no home folder
}

class InstallToolCommandTest : public ::testing::Test {
 protected:
  // Loaded once for the whole suite, before any dialog text is looked up. The tests compare the
  // dialogs' English texts.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
  // Points the profile directory at the temporary home and the program directory at kDir, so that
  // the session file lands under dir_ and the directory added is kDir. TearDown restores both for
  // later tests.
  void SetUp() override {
    profile_directory_ = base::platform_directory(base::kProfileDirectory);
    program_directory_ = base::platform_directory(base::kProgramDirectory);
    base::set_platform_directory(base::kProfileDirectory, dir_.file("home"));
    base::set_platform_directory(base::kProgramDirectory, kDir);
  }
  void TearDown() override {
    base::set_platform_directory(base::kProfileDirectory, profile_directory_);
    base::set_platform_directory(base::kProgramDirectory, program_directory_);
  }

  // The session manager's configuration folder is ~/.config unless this says
  // otherwise; the tests choose.
  test_support::ScopedEnvironment no_configuration_{"XDG_CONFIG_HOME", nullptr};
  test_support::TempDir dir_;
  // Records each task dialog's configuration and answers it through on_task_dialog.
  test_support::FakeDialogs dialogs_;
  Application application_;
  std::string profile_directory_;
  std::string program_directory_;
};

TEST_F(InstallToolCommandTest, DeclinedChangesNothingAndConfirmedInstallsForTheNextLogin) {
  // The file the session manager reads at login.
  const std::string file = dir_.file("home/.config/environment.d/60-orvalis-ai.conf");
  EXPECT_EQ(session_environment_file(), file);
  // Don't Install, then Esc or the close box (Cancel): nothing touched.
  for (int answer : {kDontInstallButton, ui::kIdCancel}) {
    dialogs_.task_dialogs.clear();
    dialogs_.on_task_dialog = [answer](const ui::TaskDialogConfig&) { return answer; };
    EXPECT_EQ(application_.OnInstallTool(nullptr), 0);
    EXPECT_EQ(dialogs_.task_dialogs.size(), 1u);
    // Declining makes nothing, not even the home folder.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("home")));
  }
  // The first recorded dialog is the confirmation from the last round (Cancel), which is the same
  // dialog both times.
  const ui::TaskDialogConfig& confirmation = dialogs_.task_dialogs[0];
  EXPECT_EQ(confirmation.window_title, "Command Line Tool");
  EXPECT_EQ(confirmation.main_instruction, "Install the command line tool?");
  ASSERT_EQ(confirmation.buttons.size(), 2u);
  EXPECT_EQ(confirmation.buttons[0].id, kInstallButton);
  EXPECT_EQ(confirmation.buttons[0].text, "Install");
  EXPECT_EQ(confirmation.buttons[1].id, kDontInstallButton);
  EXPECT_EQ(confirmation.common_buttons, 0u);
  // kAllowCancellation is what makes a kIdCancel answer possible.
  EXPECT_EQ(confirmation.flags, ui::kAllowCancellation | ui::kUseMainIcon);

  // Install, twice: the second run finds the entry and succeeds again; the
  // file holds the directory once.
  dialogs_.on_task_dialog = [](const ui::TaskDialogConfig& config) {
    // Tells the dialogs apart: the confirmation has custom buttons, while success and failure have
    // only the common OK.
    return config.buttons.empty() ? ui::kIdOk : kInstallButton;
  };
  // The second run finds the entry already present, writes nothing, and still shows the success
  // dialog.
  for (int run = 0; run < 2; ++run) {
    dialogs_.task_dialogs.clear();
    EXPECT_EQ(application_.OnInstallTool(nullptr), 0);
    ASSERT_EQ(dialogs_.task_dialogs.size(), 2u);
    EXPECT_EQ(dialogs_.task_dialogs[1].main_instruction, "The command line tool is installed");
    EXPECT_NE(dialogs_.task_dialogs[1].content.find("next login"), std::string::npos)
        << dialogs_.task_dialogs[1].content;
    EXPECT_EQ(dialogs_.task_dialogs[1].common_buttons, ui::kOkButton);
    EXPECT_EQ(test_support::read_file(file), "PATH=${PATH}:/opt/orvalis-ai\n");
  }

  // A file that cannot be read: the failure dialog, nothing written.
  std::filesystem::remove(file);
  // A folder in the file's place makes reading fail, which leads to the failure dialog. The folder
  // is left as it was.
  std::filesystem::create_directory(file);
  dialogs_.task_dialogs.clear();
  application_.OnInstallTool(nullptr);
  ASSERT_EQ(dialogs_.task_dialogs.size(), 2u);
  EXPECT_EQ(dialogs_.task_dialogs[1].main_instruction, "The command line tool could not be installed");
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// $XDG_CONFIG_HOME moves the session manager's configuration folder, and the
// installer writes where the session will read: an absolute path is taken
// (made when missing), a relative one is ignored, as the session manager
// ignores it.
TEST_F(InstallToolCommandTest, WritesUnderXdgConfigHomeWhenItIsAbsolute) {
  dialogs_.on_task_dialog = [](const ui::TaskDialogConfig& config) {
    return config.buttons.empty() ? ui::kIdOk : kInstallButton;
  };
  {
    const std::string configuration = dir_.file("elsewhere/config");
    // An absolute value moves the file away from home, and the home folder is never made.
    test_support::ScopedEnvironment xdg("XDG_CONFIG_HOME", configuration);
    const std::string file = configuration + "/environment.d/60-orvalis-ai.conf";
    EXPECT_EQ(session_environment_file(), file);
    EXPECT_EQ(application_.OnInstallTool(nullptr), 0);
    ASSERT_EQ(dialogs_.task_dialogs.size(), 2u);
    EXPECT_EQ(dialogs_.task_dialogs[1].main_instruction, "The command line tool is installed");
    EXPECT_EQ(test_support::read_file(file), "PATH=${PATH}:/opt/orvalis-ai\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("home")));
  }
  // Neither a relative value nor an empty one is an absolute path, so both fall back to the
  // temporary home's .config.
  for (const char* ignored : {"relative/config", ""}) {
    test_support::ScopedEnvironment xdg("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(session_environment_file(), dir_.file("home/.config/environment.d/60-orvalis-ai.conf"))
        << '"' << ignored << '"';
  }
}

}  // namespace
}  // namespace tarvo
