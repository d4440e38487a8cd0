// The command-line tool installer against a settings store in a temporary
// folder, its dialogs recorded (FakeDialogs).

#include "tarvo/windows/install_tool.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/platform_directory.h"
#include "tarvo/windows/application.h"
#include "testing/fake_dialogs.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using Type = SettingsStore::Type;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SettingsStoreTest, ValuesComeBackAsTheyWereWithTheirTypes) {
  test_support::TempDir dir;
  // The folder is made, private to the user.
  SettingsStore store(dir.file("config/orvalis-ai/settings"));
  std::string error;
  ASSERT_TRUE(store.load(&error)) << error;
  EXPECT_FALSE(store.get("Environment", "PATH"));
  const SettingsStore::Value kText{Type::kExpandString, "$HOME/bin:/opt/a\tb\\c\nd\r"};
  store.set("Environment", "PATH", kText);
  store.set("Other", "empty", {Type::kString, ""});
  store.set("Other", "number", {Type::kDword, "11001"});
  ASSERT_TRUE(store.save(&error)) << error;
  struct stat folder;
  ASSERT_EQ(::stat(dir.file("config/orvalis-ai").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  SettingsStore again(store.path());
  ASSERT_TRUE(again.load(&error)) << error;
  EXPECT_EQ(again.get("Environment", "PATH"), kText);
  EXPECT_EQ(again.get("Other", "empty"), (SettingsStore::Value{Type::kString, ""}));
  EXPECT_EQ(again.get("Other", "number"), (SettingsStore::Value{Type::kDword, "11001"}));
}

TEST(SettingsStoreTest, AFileThatIsNotSettingsIsReportedAndKept) {
  test_support::TempDir dir;
  for (const char* content :
       {"Environment\tPATH\tbinary\tx\n", "Environment\tPATH\n", "a\tb\tstring\tend\\\n"}) {
    std::string path = dir.write("settings", content);
    SettingsStore store(path);
    std::string error;
    EXPECT_FALSE(store.load(&error)) << content;
    EXPECT_EQ(error, path + ": line 1 is not a setting");
    // The installer then writes nothing over it.
    EXPECT_FALSE(add_directory_to_path(store, "/opt/orvalis-ai"));
    EXPECT_EQ(read(path), content);
  }
  SettingsStore folder(dir.path());
  std::string error;
  EXPECT_FALSE(folder.load(&error));
}

TEST(InstallToolTest, PathEntriesAreMatchedWhole) {
  const std::string kDir = "/opt/orvalis-ai";
  const struct {
    const char* path;
    std::optional<std::string> result;  // nullopt: already there, nothing written
  } kCases[] = {
      {"", kDir},
      {"/usr/bin", "/usr/bin:" + kDir},
      {"/usr/bin:", "/usr/bin:" + kDir},  // no empty entry added
      {"/opt/orvalis-ai", std::nullopt},
      {"/usr/bin:/opt/orvalis-ai:/bin", std::nullopt},
      {"::/opt/orvalis-ai", std::nullopt},
      {"/opt/orvalis-ai-old:/bin", "/opt/orvalis-ai-old:/bin:" + kDir},  // a prefix is not the entry
      {"/opt/orvalis-ai/bin", "/opt/orvalis-ai/bin:" + kDir},
      {"/OPT/Orvalis-AI", "/OPT/Orvalis-AI:" + kDir},
  };
  for (const auto& c : kCases) EXPECT_EQ(path_with_directory(c.path, kDir), c.result) << c.path;
}

TEST(InstallToolTest, TheStoredPathGainsTheDirectoryOnceAndKeepsItsType) {
  test_support::TempDir dir;
  const std::string kDir = "/opt/orvalis-ai";
  const struct {
    const char* name;
    std::optional<SettingsStore::Value> before;
    bool result;
    std::optional<SettingsStore::Value> after;
  } kCases[] = {
      {"absent", std::nullopt, true, SettingsStore::Value{Type::kString, kDir}},
      {"text", SettingsStore::Value{Type::kString, "/usr/bin"}, true,
       SettingsStore::Value{Type::kString, "/usr/bin:" + kDir}},
      {"expandable", SettingsStore::Value{Type::kExpandString, "$HOME/bin"}, true,
       SettingsStore::Value{Type::kExpandString, "$HOME/bin:" + kDir}},
      {"present", SettingsStore::Value{Type::kString, "/bin:" + kDir}, true,
       SettingsStore::Value{Type::kString, "/bin:" + kDir}},
      {"not text", SettingsStore::Value{Type::kDword, "7"}, false, SettingsStore::Value{Type::kDword, "7"}},
      {"4096 bytes", SettingsStore::Value{Type::kString, std::string(kMaxPathBytes, 'a')}, true,
       SettingsStore::Value{Type::kString, std::string(kMaxPathBytes, 'a') + ":" + kDir}},
      {"4098 bytes", SettingsStore::Value{Type::kString, std::string(kMaxPathBytes + 2, 'a')}, false,
       SettingsStore::Value{Type::kString, std::string(kMaxPathBytes + 2, 'a')}},
  };
  for (const auto& c : kCases) {
    SettingsStore store(dir.file(std::string(c.name) + "/settings"));
    std::string error;
    if (c.before) {
      store.set("Environment", "PATH", *c.before);
      ASSERT_TRUE(store.save(&error)) << error;
    }
    std::string file_before = read(store.path());
    EXPECT_EQ(add_directory_to_path(store, kDir), c.result) << c.name;
    SettingsStore again(store.path());
    ASSERT_TRUE(again.load(&error)) << error;
    EXPECT_EQ(again.get("Environment", "PATH"), c.after) << c.name;
    if (c.before && c.before == c.after) {
      EXPECT_EQ(read(store.path()), file_before) << c.name;
    }
    // Twice in a row: the second finds the entry and writes nothing (unless
    // the value has grown past the limit).
    if (c.result && c.after->data.size() <= kMaxPathBytes) {
      std::string file_after = read(store.path());
      EXPECT_TRUE(add_directory_to_path(store, kDir)) << c.name;
      EXPECT_EQ(read(store.path()), file_after) << c.name;
    }
  }
  // A directory that is no single entry is refused, and nothing is written.
  SettingsStore store(dir.file("separator/settings"));
  EXPECT_FALSE(add_directory_to_path(store, "/opt/a:b"));
  EXPECT_FALSE(add_directory_to_path(store, ""));
  EXPECT_FALSE(std::filesystem::exists(store.path()));
}

class InstallToolCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    program_directory_ = base::platform_directory(base::kProgramDirectory);
    base::set_platform_directory(base::kProgramDirectory, "/opt/orvalis-ai");
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    base::set_platform_directory(base::kProgramDirectory, program_directory_);
  }
  std::optional<SettingsStore::Value> stored_path() {
    SettingsStore store(SettingsStore::default_path());
    std::string error;
    EXPECT_TRUE(store.load(&error)) << error;
    return store.get("Environment", "PATH");
  }

  test_support::TempDir dir_;
  test_support::FakeDialogs dialogs_;
  Application application_;
  std::string program_directory_;
};

TEST_F(InstallToolCommandTest, DeclinedChangesNothingAndConfirmedInstalls) {
  EXPECT_EQ(SettingsStore::default_path(), dir_.file("config/orvalis-ai/settings"));
  // Don't Install, then Esc or the close box (Cancel): no settings touched.
  for (int answer : {kDontInstallButton, ui::kIdCancel}) {
    dialogs_.task_dialogs.clear();
    dialogs_.on_task_dialog = [answer](const ui::TaskDialogConfig&) { return answer; };
    EXPECT_EQ(application_.OnInstallTool(nullptr), 0);
    EXPECT_EQ(dialogs_.task_dialogs.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("config")));
  }
  const ui::TaskDialogConfig& confirmation = dialogs_.task_dialogs[0];
  EXPECT_EQ(confirmation.window_title, "Command Line Tool");
  EXPECT_EQ(confirmation.main_instruction, "Install the command line tool?");
  ASSERT_EQ(confirmation.buttons.size(), 2u);
  EXPECT_EQ(confirmation.buttons[0].id, kInstallButton);
  EXPECT_EQ(confirmation.buttons[0].text, "Install");
  EXPECT_EQ(confirmation.buttons[1].id, kDontInstallButton);
  EXPECT_EQ(confirmation.common_buttons, 0u);
  EXPECT_EQ(confirmation.flags, ui::kAllowCancellation | ui::kUseMainIcon);

  // Install, twice: the second run finds the entry and succeeds again.
  dialogs_.on_task_dialog = [](const ui::TaskDialogConfig& config) {
    return config.buttons.empty() ? ui::kIdOk : kInstallButton;
  };
  for (int run = 0; run < 2; ++run) {
    dialogs_.task_dialogs.clear();
    EXPECT_EQ(application_.OnInstallTool(nullptr), 0);
    ASSERT_EQ(dialogs_.task_dialogs.size(), 2u);
    EXPECT_EQ(dialogs_.task_dialogs[1].main_instruction, "The command line tool is installed");
    EXPECT_EQ(dialogs_.task_dialogs[1].common_buttons, ui::kOkButton);
    EXPECT_EQ(stored_path(), (SettingsStore::Value{Type::kString, "/opt/orvalis-ai"}));
  }

  // A settings file that cannot be read: the failure dialog, the file kept.
  std::string broken = dir_.write("config/orvalis-ai/settings", "not a setting\n");
  dialogs_.task_dialogs.clear();
  application_.OnInstallTool(nullptr);
  ASSERT_EQ(dialogs_.task_dialogs.size(), 2u);
  EXPECT_EQ(dialogs_.task_dialogs[1].main_instruction, "The command line tool could not be installed");
  EXPECT_EQ(read(broken), "not a setting\n");
}

}  // namespace
}  // namespace tarvo
