// ResultUploader against a local stand-in of the results service.

#include "tarvo/result_uploader.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "base/http/http.h"
#include "base/refcountable.h"
#include "base/string_util.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/sample_document.h"
#include "tarvo/tarvo_browser_delegate.h"
#include "tarvo/upload_settings.h"
#include "testing/english_texts.h"
#include "testing/results_service.h"

namespace tarvo {
namespace {

using base::ScopedRef;
using test_support::ResultsService;
using test_support::ServiceReply;

// Its key equals keyed()'s salt, so the local service can compute the same digest as the uploader.
class FixedKey : public BrowserDelegate {
 public:
  std::string hash_salt() override { return "k3y-K3y!"; }
};

class ResultUploaderTest : public ::testing::Test {
 protected:
  // Runs once for the suite; the English texts let the refusal tests compare full user messages.
  static void SetUpTestSuite() {
    // The local service is reached directly, whatever proxy the environment names.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    test_support::load_english_texts();
  }

  static test_support::ServiceOptions keyed() {
    test_support::ServiceOptions options;
    options.salt = "k3y-K3y!";
    return options;
  }

  FixedKey key_;
};

TEST_F(ResultUploaderTest, PostsTheDocumentAndRecordsItsAddresses) {
  // Replies are served in order, one per upload. The first has an extra member, which is ignored,
  // and a negative key; the second has the largest int32 id.
  ResultsService service({ServiceReply(200, R"({"id": 42, "key": -7, "note": "ignored"})"),
                          ServiceReply(200, R"({"key": 0, "id": 2147483647})")},
                         keyed());
  ResultUploader uploader(&key_, service.host());
  uploader.set_secure(false);
  // The document's upload path is /ai/v1/, as the recorded request path shows.
  const std::string base = "http://" + service.host() + "/ai/v1/";

  // Without user name and password only the document and its digest go out.
  ScopedRef<BenchmarkDocument> fresh(new BenchmarkDocument());
  const std::string fresh_json = fresh->json();
  UploadLinks links;
  std::string error;
  ASSERT_TRUE(uploader.upload(*fresh, &links, &error)) << error;

  test_support::RecordedRequest seen = service.request(0);
  EXPECT_EQ(seen.path, "/ai/v1/upload.json");
  // 32 characters: the lower-case hex of the 16-byte MD5.
  ASSERT_EQ(seen.document_md5.size(), 32u);
  // With username and password empty, only the document and hash fields are sent.
  EXPECT_EQ(seen.body, base::multipart_body({{"document", fresh_json}, {"hash", seen.document_md5}}));
  EXPECT_EQ(links.url, base + "42");
  EXPECT_EQ(links.claim_url, base + "42/claim?key=-7");
  ASSERT_NE(fresh->browser(), nullptr);
  EXPECT_EQ(fresh->browser()->url(), links.url);
  EXPECT_EQ(fresh->browser()->preferred_url(), links.claim_url);
  fresh->verify();
  EXPECT_TRUE(fresh->genuine()) << "the browser node is sealed in";
  // The result address appears in the document's own JSON, so the new node is part of what gets
  // encoded.
  EXPECT_TRUE(base::contains(fresh->json(), "\"url\": \"" + links.url + "\""));

  // A password goes over plain http to this machine; the fields come in name
  // order. The node replaces the one the document had.
  ScopedRef<BenchmarkDocument> sample = testing::sample_document();
  // The JSON is taken before the upload; the posted body must carry exactly this text.
  const std::string json = sample->json();
  uploader.set_username("ann");
  uploader.set_password("pass word");
  ASSERT_TRUE(uploader.upload(*sample, &links, &error)) << error;

  seen = service.request(1);
  EXPECT_EQ(
      seen.body,
      base::multipart_body(
          {{"document", json}, {"hash", seen.document_md5}, {"password", "pass word"}, {"username", "ann"}}));
  EXPECT_EQ(links.url, base + "2147483647");
  // A key of 0 is still written out as 0, not dropped.
  EXPECT_EQ(links.claim_url, base + "2147483647/claim?key=0");
  EXPECT_EQ(sample->browser()->url(), links.url);
}

TEST_F(ResultUploaderTest, FailuresLeaveLinksAndDocumentAsTheyWere) {
  struct Case {
    ServiceReply reply;
    const char* error;
  } cases[] = {
      {ServiceReply(500, R"({"id": 1, "key": 2})"), "The server answered with HTTP status 500."},
      {ServiceReply(200, "oops"), "Unable to parse server response: json_loads() error: "},
      {ServiceReply(200, "[1, 2]"), "Unable to parse server response: JSON JSON value is not an object"},
      {ServiceReply(200, R"({"id": 1})"), "Unable to parse server response: JSON value is not an integer"},
      {ServiceReply(200, R"({"id": "1", "key": 2})"),
       "Unable to parse server response: JSON value is not an integer"},
      {ServiceReply(200, R"({"id": 4294967296, "key": 2})"),
       "Unable to parse server response: JSON value is not a 32-bit integer"},
  };
  std::vector<ServiceReply> replies;
  // The replies are queued in the same order as the loop below uploads, so case i meets reply i.
  for (const Case& c : cases) replies.push_back(c.reply);
  ResultsService service(replies);
  ResultUploader uploader(&key_, service.host());
  uploader.set_secure(false);

  for (const Case& c : cases) {
    ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
    // These preset values show that a failed upload leaves the links alone.
    UploadLinks links{"before", "claim before"};
    std::string error;
    EXPECT_FALSE(uploader.upload(*document, &links, &error));
    // Only the prefix is compared, because the parser appends its own detail after the listed
    // text.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    EXPECT_EQ(links.url, "before");
    EXPECT_EQ(links.claim_url, "claim before");
    EXPECT_EQ(document->browser(), nullptr) << c.error;
  }
}

TEST_F(ResultUploaderTest, RefusesBeforeSendingAnything) {
  ResultsService service({ServiceReply(200, R"({"id": 1, "key": 2})")});
  UploadLinks links;
  std::string error;

  // A stored result whose content was edited after it was sealed.
  std::string text = testing::sample_document()->json();
  // Putting 9 in front of each score's digits changes the content without sealing it again, so the
  // document is no longer genuine.
  text = base::replace_all(text, "\"score\": ", "\"score\": 9");
  ScopedRef<BenchmarkDocument> edited(BenchmarkDocument::from_json(text));
  ASSERT_NE(edited, nullptr);
  ASSERT_FALSE(edited->genuine());
  ResultUploader local(&key_, service.host());
  local.set_secure(false);
  EXPECT_FALSE(local.upload(*edited, &links, &error));
  EXPECT_EQ(error, "This result has been changed since it was made, so it cannot be uploaded.");

  // A password over plain http to another machine (the document's own host).
  ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  // No host is set, so the document's own upload host is used; it is not loopback, so the password
  // check refuses.
  ResultUploader remote(&key_);
  remote.set_secure(false);
  remote.set_password("secret");
  EXPECT_FALSE(remote.upload(*document, &links, &error));
  EXPECT_EQ(error,
            "A password is sent only over an encrypted connection: leave out --use-http or the password.");
  EXPECT_EQ(document->browser(), nullptr);

  // Both refusals happen before any request is made, so the service saw none.
  EXPECT_FALSE(service.received(0));
}

TEST_F(ResultUploaderTest, UploadAddressFollowsSchemeAndHost) {
  ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  ResultUploader uploader(&key_);
  // By default the scheme is https and the host is the document's own, which here is
  // results_service_host().
  EXPECT_EQ(uploader.upload_address(*document), "https://" + results_service_host() + "/ai/v1/upload.json");
  uploader.set_host("localhost:8080");
  uploader.set_secure(false);
  // The configured host replaces the document's host; the path stays the same.
  EXPECT_EQ(uploader.upload_address(*document), "http://localhost:8080/ai/v1/upload.json");
}

TEST(TarvoBrowserDelegateTest, OneDelegateWithAnEightCharacterKey) {
  TarvoBrowserDelegate* delegate = TarvoBrowserDelegate::instance();
  // instance() returns the same pointer on every call.
  EXPECT_EQ(delegate, TarvoBrowserDelegate::instance());
  EXPECT_EQ(delegate->hash_salt().size(), 8u);
}

}  // namespace
}  // namespace tarvo
