/*
 * Tests AssetManager against small archives written into a temporary directory, with a fresh
 * manager for each test rather than the process-wide one. The tests pin down the two name forms
 * and their byte order, fresh copies from get against shared bytes from map, later archives
 * overriding earlier ones, and failures that leave nothing registered. They also cover lazy
 * rebuilding of names(), whole-name regex search, decoding chosen by extension, and concurrent
 * reads of one archive.
 */
#include "base/asset_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging.h"
#include "testing/dng_writer.h"
#include "testing/error_text.h"
#include "testing/image_files.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace base {
namespace {

using test_support::error_text;
using test_support::make_archive;
using test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Members are built in declaration order and destroyed in reverse, so the log level is lowered
// before anything else and manager_ closes its archives before tmp_ goes.
class AssetManagerTest : public ::testing::Test {
 protected:
  test_support::ScopedLogLevel quiet_{LOG_FATAL};

  TempDir tmp_;
  AssetManager manager_;
};

TEST_F(AssetManagerTest, FilesAreRegisteredUnderBothFormsOfTheirName) {
  manager_.load_archive(make_archive(tmp_, "a.vlix", {{"l10n/en.json", "{}"}, {"b.txt", "b"}}));
  // Names match as exact bytes: another letter case, a bare folder, a trailing or doubled slash
  // and the empty name are all absent.
  struct Case {
    const char* name;
    bool registered;
  } cases[] = {{"l10n/en.json", true}, {"/l10n/en.json", true}, {"L10N/en.json", false},
               {"l10n", false},        {"l10n/", false},        {"l10n//en.json", false},
               {"b.txt", true},        {"/b.txt", true},        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(manager_.has(c.name), c.registered) << c.name;
  // Sorted by bytes, '/' comes before every letter, so both slash forms lead.
  EXPECT_THAT(manager_.names(), ElementsAre("/b.txt", "/l10n/en.json", "b.txt", "l10n/en.json"));
  EXPECT_EQ(manager_.get("/l10n/en.json")->file(), manager_.get("l10n/en.json")->file());
}

TEST_F(AssetManagerTest, GetReadsAFreshCopyUnderTheNameAskedFor) {
  manager_.load_archive(make_archive(
      tmp_, "a.vlix", {{"t.txt", std::string("a\0b", 3)}, {"empty", ""}, {"workload/x/m.onnx", "m"}}));
  std::shared_ptr<Asset> one = manager_.get("t.txt");
  std::shared_ptr<Asset> two = manager_.get("/t.txt");
  EXPECT_EQ(one->to_string(), std::string("a\0b", 3));
  EXPECT_EQ(one->size(), 3u);
  // Each get reads its own buffer, even for two names of one file.
  EXPECT_NE(one->data(), two->data());
  EXPECT_EQ(two->name(), "/t.txt");
  EXPECT_EQ(manager_.get("empty")->size(), 0u);
  EXPECT_EQ(manager_.get("empty")->to_string(), "");

  std::shared_ptr<Asset> model = manager_.get("workload/x/m.onnx");
  EXPECT_EQ(model->name_after_last('/'), "m.onnx");
  // A separator that does not occur leaves the whole name.
  EXPECT_EQ(model->name_after_last('#'), "workload/x/m.onnx");
}

TEST_F(AssetManagerTest, MapServesTheArchivesOwnBytesUntilTheLastHolderLetsGo) {
  manager_.load_archive(make_archive(tmp_, "a.vlix", {{"m.onnx", std::string("m\0del", 5)}, {"empty", ""}}));
  std::shared_ptr<Asset> one = manager_.map("m.onnx");
  std::shared_ptr<Asset> two = manager_.map("/m.onnx");
  EXPECT_TRUE(one->mapped());
  EXPECT_EQ(one->data(), two->data());  // no copy
  EXPECT_EQ(one->to_string(), manager_.get("m.onnx")->to_string());
  // A get beside a map of the same file still reads a copy.
  EXPECT_FALSE(manager_.get("m.onnx")->mapped());
  EXPECT_EQ(manager_.map("empty")->size(), 0u);
  EXPECT_EQ(error_text([&] { manager_.map("x"); }), "Unable to find asset \"x\"");
  // An asset that goes gives its pages back; the bytes stay in the file.
  two.reset();
  EXPECT_EQ(one->to_string(), std::string("m\0del", 5));
  // The mapping is held by the asset, so clearing the manager does not take the bytes away.
  manager_.clear();
  EXPECT_EQ(one->to_string(), std::string("m\0del", 5));
}

TEST_F(AssetManagerTest, MapReadsACopyWhenTheArchiveCannotBeMapped) {
  const std::string path = make_archive(tmp_, "a.vlix", {{"m.onnx", "model"}});
  manager_.load_archive(path);
  // Grown since it was opened: the extents were checked against the old
  // size, so the file is read, not mapped.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) + 1);
  std::shared_ptr<Asset> model = manager_.map("m.onnx");
  EXPECT_FALSE(model->mapped());
  EXPECT_EQ(model->to_string(), "model");
}

TEST_F(AssetManagerTest, UnknownNamesFailAndLeaveTheManagerUsable) {
  manager_.load_archive(make_archive(tmp_, "a.vlix", {{"a.txt", "A"}}));
  // The capture sees the record that the failed lookup writes; the test checks its CRLF line end.
  test_support::LogCapture capture(LOG_INFO);
  EXPECT_EQ(error_text([&] { manager_.get("x"); }), "Unable to find asset \"x\"");
  EXPECT_THAT(capture.text(), HasSubstr("] Unable to find asset \"x\"\r\n"));
  EXPECT_EQ(manager_.get("a.txt")->to_string(), "A");  // the mutex was released
}

TEST_F(AssetManagerTest, LaterArchivesWinAndAnArchiveIsLoadedOnce) {
  std::string first = make_archive(tmp_, "1.vlix", {{"a.txt", "first"}, {"only1", "1"}});
  std::string second = make_archive(tmp_, "2.vlix", {{"a.txt", "second"}});
  manager_.load_archive(first);
  manager_.load_archive(second);
  EXPECT_EQ(manager_.get("a.txt")->to_string(), "second");
  EXPECT_EQ(manager_.get("/a.txt")->to_string(), "second");
  EXPECT_EQ(manager_.get("only1")->to_string(), "1");

  // The first archive is open already: loading it again neither reopens it
  // nor lets it take a.txt back.
  std::filesystem::remove(first);
  // The archive's file is gone, so this passes only because a loaded name returns before any open;
  // the four names are a.txt, only1 and their slash forms.
  manager_.load_archive(first);
  EXPECT_EQ(manager_.get("a.txt")->to_string(), "second");
  EXPECT_EQ(manager_.names().size(), 4u);
}

TEST_F(AssetManagerTest, ArchivesThatCannotBeOpenedRegisterNothing) {
  std::string missing = tmp_.file("missing.vlix");
  EXPECT_EQ(error_text([&] { manager_.load_archive(missing); }),
            "Unable to open archive \"" + missing + "\"");
  std::string damaged = tmp_.write("damaged.vlix", "VLIX");
  // A file too short for its header fails in the reader, and that error text comes through
  // unchanged.
  EXPECT_EQ(error_text([&] { manager_.load_archive(damaged); }), "io_->read(&table_offset) failed");
  EXPECT_TRUE(manager_.names().empty());

  // Once the file is there, the same name loads.
  std::filesystem::rename(make_archive(tmp_, "good.vlix", {{"a", "a"}}), missing);
  manager_.load_archive(missing);
  EXPECT_TRUE(manager_.has("a"));
}

TEST_F(AssetManagerTest, NamesFollowEveryChangeOfTheSetNotOnlyOfItsSize) {
  manager_.load_archive(make_archive(tmp_, "x.vlix", {{"x", "x"}}));
  EXPECT_THAT(manager_.names(), ElementsAre("/x", "x"));
  manager_.clear();
  EXPECT_FALSE(manager_.has("x"));
  EXPECT_TRUE(manager_.names().empty());
  manager_.load_archive(make_archive(tmp_, "y.vlix", {{"y", "y"}}));
  EXPECT_THAT(manager_.names(), ElementsAre("/y", "y"));
  // Same size again, other names.
  manager_.clear();
  manager_.load_archive(make_archive(tmp_, "z.vlix", {{"z", "z"}}));
  // Two names before and two now, so only the stale flag, not the size, tells names() to rebuild.
  EXPECT_THAT(manager_.names(), ElementsAre("/z", "z"));
}

TEST_F(AssetManagerTest, FindMatchesWholeNamesInBothForms) {
  manager_.load_archive(
      make_archive(tmp_, "a.vlix", {{"workload/x/a.json", "1"}, {"b.json", "2"}, {"c.txt", "3"}}));
  auto names_of = [](const std::vector<std::shared_ptr<Asset>>& assets) {
    std::vector<std::string> names;
    for (const auto& asset : assets) names.push_back(asset->name());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Four assets: each .json file once per name form.
  EXPECT_THAT(names_of(manager_.find(".*\\.json")),
              ElementsAre("/b.json", "/workload/x/a.json", "b.json", "workload/x/a.json"));
  // The slash form starts with '/', so this pattern matches only the bare name.
  EXPECT_THAT(names_of(manager_.find("workload/x/.*")), ElementsAre("workload/x/a.json"));
  EXPECT_TRUE(manager_.find("json").empty());  // a whole match, not a search
  EXPECT_THROW(manager_.find("(unclosed"), std::regex_error);
}

TEST_F(AssetManagerTest, ImagesAreDecodedByTheirExactExtension) {
  std::string png = test_support::image_file(4, 3, kImageFormatRGB, /*png=*/true);
  std::string jpeg = test_support::image_file(4, 3, kImageFormatRGB, /*png=*/false);
  manager_.load_archive(make_archive(tmp_, "a.vlix",
                                     {{"p.png", png},
                                      {"p.jpeg", jpeg},
                                      {"p.jpg", jpeg},
                                      {"q.PNG", png},
                                      {"p", png},
                                      {"r.DNG", test_support::dng_file()},
                                      {"bad.png", "not a png"}}));
  for (const char* name : {"p.png", "p.jpeg", "p.jpg"}) {
    // An alignment of 256 rounds each 4-pixel row up to a 256-byte stride.
    Image<unsigned char> image = manager_.load_image(name, static_cast<ImageFormat>(1), 256);
    EXPECT_EQ(image.width(), 4) << name;
    EXPECT_EQ(image.height(), 3) << name;
    EXPECT_EQ(image.format(), kImageFormatRGB) << name;
    EXPECT_EQ(image.stride(), 256) << name;
  }
  // load_image compares the extension as written, so upper case is refused; load_hdr_image below
  // lowercases it, as the ".png" in its messages shows.
  EXPECT_EQ(error_text([&] { manager_.load_image("q.PNG", kImageFormatRGB, 1); }),
            "Unsupported image format \".PNG\"");
  // A name with no dot has an empty extension.
  EXPECT_EQ(error_text([&] { manager_.load_image("p", kImageFormatRGB, 1); }),
            "Unsupported image format \"\"");
  EXPECT_EQ(error_text([&] { manager_.load_image("missing.png", kImageFormatRGB, 1); }),
            "Unable to find asset \"missing.png\"");
  EXPECT_THAT(error_text([&] { manager_.load_image("bad.png", kImageFormatRGB, 1); }),
              HasSubstr("PNGCodec: "));

  RawImage<unsigned short> raw = manager_.load_hdr_image("r.DNG", kImageFormatNone, 1);
  EXPECT_EQ(raw.width(), testing_dng::DngLayout().width);
  EXPECT_EQ(error_text([&] { manager_.load_hdr_image("p.png", kImageFormatNone, 1); }),
            "Unsupported HDR image format \".png\"");
  EXPECT_EQ(error_text([&] { manager_.load_hdr_image("q.PNG", kImageFormatNone, 1); }),
            "Unsupported HDR image format \".png\"");
}

// The archive's files share one stream, so these reads pass through the manager's mutex one at a
// time.
TEST_F(AssetManagerTest, ConcurrentReadsEachGetTheirOwnFile) {
  test_support::FileList files;
  for (int i = 0; i < 16; ++i)
    files.emplace_back("f" + std::to_string(i), std::string(1000 + i * 37, 'a' + i));
  manager_.load_archive(make_archive(tmp_, "a.vlix", files));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        // Thread t starts at file 7t mod 16 and moves one file on per round, so the threads
        // overlap on files; thread 3 starts at 21 mod 16 = 5.
        int i = (t * 7 + round) % 16;
        if (manager_.get("f" + std::to_string(i))->to_string() != files[static_cast<size_t>(i)].second)
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(AssetManagerInstanceTest, IsOneManagerForTheProcess) {
  EXPECT_EQ(&AssetManager::instance(), &AssetManager::instance());
  // The build packs tarvo.vlix beside the programs.
  AssetManager::instance().load_archive("tarvo.vlix");
  // The second load of the same relative name finds it registered and returns without reopening.
  AssetManager::instance().load_archive("tarvo.vlix");
}

}  // namespace
}  // namespace base
