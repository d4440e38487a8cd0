/*
 * Tests the upload prompt and the save and export steps against a document that was sealed and
 * then edited. The uploader refuses such a document before anything is sent. A yes answer
 * therefore shows up as a failed upload, which proves an upload was tried without reaching the
 * results service.
 */
#include "tarvo/console/result_steps.h"

#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/file_path.h"
#include "base/refcountable.h"
#include "base/string_table.h"
#include "tarvo/console/flags.h"
#include "tarvo/document/benchmark_document.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using ::testing::HasSubstr;

class ResultStepsTest : public ::testing::Test {
 protected:
  // The localized texts that the prompt and error lines use come from this archive, loaded once
  // before the suite's tests.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }

  // A document that is not genuine any more: the uploader refuses it before
  // anything is sent, which shows that an upload was tried.
  ResultStepsTest() : document_(new BenchmarkDocument()) {
    // The date is a string, so it counts in the checksum. Changing it after seal() leaves the
    // stored checksum stale, and the document is not genuine once verify() has run.
    document_->seal();
    document_->set_date("edited");
    document_->verify();
  }

  static size_t prompts(const std::string& out) {
    const std::string prompt = base::StringTable::instance().format("console_upload_prompt");
    size_t n = 0;
    // Counts every occurrence of the prompt text by searching again one byte past each match.
    for (size_t at = out.find(prompt); at != std::string::npos; at = out.find(prompt, at + 1)) ++n;
    return n;
  }

  base::ScopedRef<BenchmarkDocument> document_;
};

TEST_F(ResultStepsTest, TheUploadPromptAsksUntilItUnderstands) {
  struct Case {
    const char* input;
    int32_t mode;
    size_t prompts;
  };
  // "\n \ny\n" reads an empty line, then " ", then y, so three prompts end in yes. "maybe\n" is
  // not understood and the next read meets the end of the input, giving two prompts and no. "no"
  // without a line break still answers no, because getline returns the last unfinished line.
  const Case cases[] = {
      {"y\n", 1, 1},      {"YES\n", 1, 1},         {"n\n", 2, 1}, {"No\n", 2, 1}, {"no", 2, 1},
      {"\n \ny\n", 1, 3}, {" n\nnope\nn\n", 2, 3}, {"", 2, 1},  // the end of the input answers no
      {"maybe\n", 2, 2},
  };
  for (const Case& c : cases) {
    Flags flags;
    std::istringstream in(c.input);
    std::ostringstream out;
    const bool ok = upload_document(*document_, flags, in, out);
    EXPECT_EQ(flags.upload_mode, c.mode) << c.input;
    EXPECT_EQ(prompts(out.str()), c.prompts) << c.input;
    // A yes tries the upload, which refuses the edited document.
    EXPECT_EQ(ok, c.mode != 1) << c.input;
    if (c.mode == 1) {
      EXPECT_THAT(out.str(), HasSubstr(base::StringTable::instance().format("console_upload_failed")));
    }
  }

  // A decided mode asks nothing.
  Flags never;
  // Mode 2 is no, already decided, so the input is never read and nothing is printed.
  never.upload_mode = 2;
  std::istringstream in("y\n");
  std::ostringstream out;
  EXPECT_TRUE(upload_document(*document_, never, in, out));
  EXPECT_EQ(out.str(), "");
}

TEST_F(ResultStepsTest, ExportsAreWrittenInOrderAndEachFailureReported) {
  test_support::TempDir dir;
  Flags flags;
  flags.export_json = true;
  // The "missing" directory does not exist, so this write fails. The XML export after it must
  // still be written.
  flags.export_json_path = dir.file("missing/d.json");
  flags.export_xml = true;
  flags.export_xml_path = dir.file("d.xml");
  std::ostringstream err;
  EXPECT_FALSE(export_document(*document_, flags, err));
  // Exactly one line, for the failed path; the XML file that succeeded adds nothing to the error
  // stream.
  EXPECT_EQ(err.str(),
            base::StringTable::instance().format("console_error_write", flags.export_json_path) + "\n");
  EXPECT_TRUE(base::FilePath::exists(flags.export_xml_path));

  flags.save_path = dir.file("d.json");
  // The error stream is reused, so a write failure here would also make the earlier text check
  // meaningless; success is asserted instead.
  EXPECT_TRUE(save_document(*document_, flags, err));
  base::ScopedRef<BenchmarkDocument> saved(BenchmarkDocument::load(flags.save_path));
  ASSERT_TRUE(saved);
  // Saving an edited document never makes it genuine.
  EXPECT_FALSE(saved->genuine());
}

}  // namespace
}  // namespace tarvo
