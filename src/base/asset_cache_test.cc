/*
 * Checks AssetCache over a manager loaded with an eight-file archive: key letter-case folding
 * against the manager's exact names, the sorted order and records of prefetch, find's reuse of
 * cached assets, image decoding by extension, and the process-wide instance. Each test gets a
 * fresh temporary archive and manager from the fixture.
 */
#include "base/asset_cache.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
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

// The INFO records of "prefetching" that `fn` writes, without their prefix.
template <typename Fn>
std::vector<std::string> prefetch_records(Fn fn) {
  test_support::LogCapture capture(LOG_INFO);
  fn();
  std::string log = capture.text();
  std::vector<std::string> records;
  // Matches each record line written from asset_cache.cc and keeps the text from "prefetching" up
  // to the CR LF that ends it.
  std::regex record(R"(:INFO:asset_cache\.cc\(\d+\)\] (prefetching [^\r]*)\r\n)");
  for (std::sregex_iterator it(log.begin(), log.end(), record), end; it != end; ++it) {
    records.push_back((*it)[1]);
  }
  return records;
}

class AssetCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.load_archive(
        make_archive(tmp_, "a.vlix",
                     {{"labels.txt", "cat\ndog\n"},
                      {"workload/a/x.json", "{}"},
                      {"workload/a/y.bin", "bin"},
                      {"workload/a/z.txt", "z"},
                      {"top.json", "[]"},
                      {"img/x.PNG", test_support::image_file(2, 2, kImageFormatGrayscale, true)},
                      {"img/x.bmp", "BM"},
                      {"img/r.dng", test_support::dng_file()}}));
  }

  test_support::ScopedLogLevel quiet_{LOG_FATAL};
  TempDir tmp_;
  AssetManager manager_;
};

TEST_F(AssetCacheTest, KeysFoldLetterCaseButMissesAskTheManagerAsGiven) {
  {
    AssetCache cache(manager_);
    // A fresh cache has no key for this name, and the manager knows only the archive's exact
    // "labels.txt", so the miss throws.
    EXPECT_EQ(error_text([&] { cache.get("Labels.TXT"); }), "Unable to find asset \"Labels.TXT\"");
    std::shared_ptr<Asset> labels = cache.get("labels.txt");  // usable after the failure
    EXPECT_EQ(cache.get("Labels.TXT"), labels);
    EXPECT_EQ(cache.get("LABELS.txt"), labels);
    EXPECT_EQ(labels->to_string(), "cat\ndog\n");
    EXPECT_TRUE(cache.has("labels.txt"));
    EXPECT_FALSE(cache.has("Labels.TXT"));  // the manager's exact names
  }
  AssetCache cache(manager_);
  // The manager lists names both with and without a leading slash; the two forms are distinct
  // keys, so each is read into its own Asset.
  std::shared_ptr<Asset> first = cache.get("/labels.txt");
  EXPECT_EQ(cache.get("/labels.txt"), first);  // read once
  EXPECT_NE(cache.get("labels.txt"), first);   // the other form is another key
  cache.clear();
  // clear drops the map's pointers; `first` stays alive through this test's copy, but a later get
  // reads the file again into a new Asset.
  EXPECT_NE(cache.get("/labels.txt"), first);
}

TEST_F(AssetCacheTest, PrefetchFetchesTheMatchingNamesInSortedOrder) {
  AssetCache cache(manager_);
  EXPECT_THAT(prefetch_records([&] { cache.prefetch("workload/a/.*\\.(json|txt)$"); }),
              ElementsAre("prefetching workload/a/x.json", "prefetching workload/a/z.txt"));
  // Both forms match, and sorting puts "/" before letters, so the slashed names come first.
  EXPECT_THAT(prefetch_records([&] { cache.prefetch(".*\\.json"); }),
              ElementsAre("prefetching /top.json", "prefetching /workload/a/x.json", "prefetching top.json",
                          "prefetching workload/a/x.json"));
  EXPECT_THROW(cache.prefetch("[bad"), std::regex_error);

  // The slash-less pattern must match whole, so the "/workload" forms are left out: three assets
  // in sorted order, x.json reused from the prefetch above.
  std::vector<std::shared_ptr<Asset>> found = cache.find("workload/a/.*");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], cache.get("workload/a/x.json"));  // the prefetched asset
  EXPECT_EQ(found[1]->to_string(), "bin");
  EXPECT_EQ(found[2]->name(), "workload/a/z.txt");
}

TEST_F(AssetCacheTest, ImagesAreDecodedByTheirExtensionInAnyLetterCase) {
  AssetCache cache(manager_);
  // Format 1 keeps the stored grayscale layout; alignment 256 pads each row, so the pixel at row
  // 1, column 1 is read through stride().
  Image<unsigned char> image = cache.load_image("img/x.PNG", static_cast<ImageFormat>(1), 256);
  EXPECT_EQ(image.format(), kImageFormatGrayscale);
  EXPECT_EQ(image.width(), 2);
  EXPECT_EQ(image.data()[image.stride() + 1], 60);
  EXPECT_EQ(error_text([&] { cache.load_image("img/x.bmp", kImageFormatRGB, 1); }),
            "Unsupported image format \".bmp\"");
  // The asset is found before its extension is looked at; a name in
  // another letter case finds it once the archive's own name was fetched.
  EXPECT_EQ(error_text([&] { cache.load_image("Labels.TXT", kImageFormatRGB, 1); }),
            "Unable to find asset \"Labels.TXT\"");
  cache.get("labels.txt");
  EXPECT_EQ(error_text([&] { cache.load_image("Labels.TXT", kImageFormatRGB, 1); }),
            "Unsupported image format \".txt\"");

  // Stores the key "img/r.dng", so "img/R.DNG" hits it and its extension lowers to ".dng".
  cache.get("img/r.dng");
  RawImage<unsigned short> raw = cache.load_hdr_image("img/R.DNG", kImageFormatNone, 1);
  EXPECT_EQ(raw.width(), testing_dng::DngLayout().width);
  // The cached PNG asset is found, but decode_hdr_image accepts only ".dng".
  EXPECT_EQ(error_text([&] { cache.load_hdr_image("img/x.PNG", kImageFormatNone, 1); }),
            "Unsupported HDR image format \".png\"");
}

TEST(AssetCacheInstanceTest, IsOneCacheOverTheProcessManager) {
  // A function-local static, so every call returns the same object.
  EXPECT_EQ(&AssetCache::instance(), &AssetCache::instance());
}

}  // namespace
}  // namespace base
