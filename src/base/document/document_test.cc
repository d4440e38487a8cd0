/*
 * Tests Document's checksum life, its ownership of child nodes and JSON round trips, using
 * TestDocument (type 7, version 3, salt "test-salt") and TestLeafNode. Counting subclasses and
 * destroyed_leaf_ids record destructions, and SetUp resets them so each test sees only its own.
 * complete builds an unsealed document with values of every kind. load acts as a decode entry: it
 * decodes JSON and then verifies. The tests check that sealing and round trips keep a document
 * genuine, and that edited or missing members are caught.
 */
#include "base/document/document.h"

#include <jansson.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/crypto/sha1.h"
#include "base/document/json_encoder.h"
#include "base/document/test_nodes.h"

namespace base {
namespace {

using testing::destroyed_leaf_ids;
using testing::TestDocument;
using testing::TestLeafNode;

// Raised by the counting destructors below and set back to zero in SetUp.
int g_destroyed_browsers = 0;
int g_destroyed_platforms = 0;

class CountingBrowser : public BrowserNode {
 public:
  ~CountingBrowser() override { ++g_destroyed_browsers; }
};

class CountingPlatform : public PlatformNode {
 public:
  ~CountingPlatform() override { ++g_destroyed_platforms; }
};

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    destroyed_leaf_ids().clear();
    g_destroyed_browsers = 0;
    g_destroyed_platforms = 0;
  }

  // A complete document: identity, metrics, a browser node, values of every
  // kind. Not sealed.
  static ScopedRef<TestDocument> complete() {
    ScopedRef<TestDocument> document(new TestDocument());
    document->version_ = "1.2.3";
    document->build_ = 42;
    document->branch_ = "main";
    document->commit_ = "abc123";
    document->set_system_uuid("machine-1");
    // Each metric adds its id and then its value to the checksum text, so these give "98 cores"
    // and "1316".
    document->metrics() = {new TestLeafNode(9, "8 cores"), new TestLeafNode(13, "16")};
    auto* browser = new BrowserNode();
    browser->set_url("https://results.example/r/5");
    // The claim address is no element, so it is not in checksum_text or the JSON, and a round trip
    // drops it.
    browser->set_claim_url("https://results.example/r/5/claim?key=k");
    document->set_browser(browser);
    document->i64_ = -5;
    document->f_ = 0.25f;
    document->d_ = 1234.5;
    document->counts_ = {{"a", 1}};
    document->doubles_ = {0.5};
    document->i32s_ = {1, 2};
    document->i64s_ = {3};
    document->named_ = {{"n", new TestLeafNode(20, "x")}};
    return document;
  }

  // A new document decoded from `text` and verified, or null when the
  // decoder fails: the decode entry of a document type.
  static ScopedRef<TestDocument> load(const std::string& text) {
    ScopedRef<TestDocument> document(new TestDocument());
    // Decoding fails, and null is returned, when a required member is missing; verify then sets
    // genuine from the decoded checksum.
    if (!JSONEncoder::decode_node(document.get(), JSONValue::parse_text(text))) return nullptr;
    document->verify();
    return document;
  }

  // Captures stderr while fn runs, so a test can look for log records such as the FATAL assertion
  // from seal.
  static std::string stderr_of(const std::function<void()>& fn) {
    ::testing::internal::CaptureStderr();
    fn();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(DocumentTest, NewDocumentIsGenuineUntilVerifiedAndSealing) {
  ScopedRef<TestDocument> document(new TestDocument());
  EXPECT_EQ(document->document_type(), 7);
  EXPECT_EQ(document->document_version(), 3);
  EXPECT_TRUE(document->genuine());
  EXPECT_EQ(document->checksum_, "");
  EXPECT_TRUE(std::regex_match(document->uuid_, std::regex("[0-9a-f]{32}"))) << document->uuid_;
  ASSERT_NE(document->platform(), nullptr);
  EXPECT_EQ(document->platform()->bits(), 64);
  EXPECT_EQ(document->browser(), nullptr);

  document->verify();
  EXPECT_FALSE(document->genuine()) << "an empty checksum never matches";

  // Sealing a document that is not genuine writes exactly one FATAL record, still stores 40 hex
  // digits and leaves genuine_ false.
  std::string out = stderr_of([&] { document->seal(); });
  const std::string kRecord = ":FATAL:document.cc(";
  ASSERT_NE(out.find(kRecord), std::string::npos) << out;
  EXPECT_NE(out.find(")] Assert failed: genuine(). \r\n"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 1) << "one record: " << out;
  EXPECT_TRUE(std::regex_match(document->checksum_, std::regex("[0-9a-f]{40}"))) << document->checksum_;
  EXPECT_FALSE(document->genuine()) << "seal does not touch the flag";

  // Only verify changes the flag; after the seal above, the stored checksum matches.
  document->verify();
  EXPECT_TRUE(document->genuine());
}

TEST_F(DocumentTest, ChecksumIsSha1OfSaltAndTheWholeTree) {
  ScopedRef<TestDocument> document = complete();
  std::string text = document->checksum_text();
  EXPECT_EQ(document->checksum(), sha1_hex("test-salt" + text));
  // The identity without "checksum", then the document's own four elements:
  // metrics, the browser's url (not its claim address) and the platform.
  const PlatformNode& platform = *document->platform();
  // "73" is type 7 and version 3. Then come the identity strings, the system UUID, each metric as
  // id plus value, the browser url, the platform's fields, -5, "12" and "3", and the named node as
  // key, id and value; f_, d_, doubles_ and counts_ add nothing.
  std::string expected =
      "73"
      "1.2.3"
      "42"
      "main"
      "abc123" +
      document->uuid_ +
      "machine-1"
      "98 cores"
      "1316" +
      "https://results.example/r/5" + platform.os() + platform.architecture() + "64" + "-5" +
      "12"
      "3"
      "n20x";
  EXPECT_EQ(text, expected);

  document->checksum_ = "something else";
  EXPECT_EQ(document->checksum(), sha1_hex("test-salt" + text)) << "the stored checksum is not counted";
}

TEST_F(DocumentTest, ChangesAfterSealingAreCaught) {
  ScopedRef<TestDocument> document = complete();
  document->seal();
  document->verify();
  EXPECT_TRUE(document->genuine());

  // Changing any counted element, here build from 42 to 43, makes verify fail.
  document->build_ = 43;
  document->verify();
  EXPECT_FALSE(document->genuine());

  // end_update reseals only a genuine document.
  std::string stored = document->checksum_;
  // begin_update finds the document not genuine, so end_update leaves the stored checksum as it
  // was.
  document->begin_update();
  document->end_update();
  EXPECT_EQ(document->checksum_, stored);
  EXPECT_FALSE(document->genuine());

  // Putting build back to 42 makes the content match again, so the metric appended between begin
  // and end gets sealed.
  document->build_ = 42;
  document->begin_update();
  EXPECT_TRUE(document->genuine());
  document->metrics().push_back(new TestLeafNode(89, "later"));
  document->end_update();
  document->verify();
  EXPECT_TRUE(document->genuine()) << "an update between begin and end is sealed";
  EXPECT_NE(document->checksum_, stored);
}

TEST_F(DocumentTest, NewDocumentsDifferInUuidAndChecksum) {
  ScopedRef<TestDocument> a(new TestDocument()), b(new TestDocument());
  EXPECT_NE(a->uuid_, b->uuid_);
  // The UUID is counted in the checksum, so different UUIDs also give different checksums.
  EXPECT_NE(a->checksum(), b->checksum());
}

TEST_F(DocumentTest, FindMetricReturnsTheFirstMatch) {
  ScopedRef<TestDocument> document(new TestDocument());
  auto* first = new TestLeafNode(8, "first");
  // find_metric checks each node's metric id in order, so the first leaf with id 8 wins over the
  // later one.
  document->metrics() = {new BrowserNode(), first, new TestLeafNode(8, "second")};
  EXPECT_EQ(document->find_metric(8), first);
  EXPECT_EQ(document->find_metric(4), nullptr);
}

TEST_F(DocumentTest, ReplacingAndDestroyingReleaseEachNodeOnce) {
  ScopedRef<TestDocument> document(new TestDocument());
  auto* first = new CountingBrowser();
  document->set_browser(first);
  document->set_browser(first);  // already held: nothing changes
  EXPECT_EQ(g_destroyed_browsers, 0);
  // The count stays at 1 because replace_child returns early for the node already held instead of
  // releasing it.
  EXPECT_EQ(first->refcount(), 1);
  document->set_browser(new CountingBrowser());
  EXPECT_EQ(g_destroyed_browsers, 1) << "the first browser node is released";

  document->set_platform(new CountingPlatform());
  // Setting the platform already held releases nothing, so the counting platform survives.
  document->set_platform(document->platform());
  EXPECT_EQ(g_destroyed_platforms, 0);
  document->metrics() = {new TestLeafNode(1), new TestLeafNode(2)};
  document->named_ = {{"k", new TestLeafNode(3)}};

  // Destruction releases the second browser, the counting platform, both metrics and the named_
  // leaf; the first browser was already released, giving 2 browsers.
  document.reset();
  EXPECT_EQ(g_destroyed_browsers, 2);
  EXPECT_EQ(g_destroyed_platforms, 1);
  std::vector<int32_t> ids = destroyed_leaf_ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(DocumentTest, JsonBeginsWithTheIdentityMembers) {
  ScopedRef<TestDocument> document = complete();
  document->seal();
  JSONValue value = JSONValue::parse_text(document->json());
  std::vector<std::string> keys = value.keys();
  // Key order follows the table: the eight identity elements, then system_uuid, metrics, browser
  // and platform.
  ASSERT_GE(keys.size(), 12u);
  EXPECT_EQ(
      std::vector<std::string>(keys.begin(), keys.begin() + 12),
      (std::vector<std::string>{"document_type", "document_version", "checksum", "version", "build", "branch",
                                "commit", "uuid", "system_uuid", "metrics", "browser", "platform"}));
  EXPECT_EQ(JSONEncoder::document_type(value), 7);
  EXPECT_EQ(value.object_get("checksum").get_string(), document->checksum_);
  EXPECT_EQ(document->json().back(), '}') << "no newline at the end";
}

TEST_F(DocumentTest, SealedDocumentStaysGenuineThroughJson) {
  ScopedRef<TestDocument> document = complete();
  // NaN comes back as 0.0, and since it was never counted the copy still matches its checksum.
  document->d_ = std::nan("");  // not counted, written as null
  document->seal();
  ScopedRef<TestDocument> copy = load(document->json());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->genuine());
  EXPECT_EQ(copy->checksum_text(), document->checksum_text());
  EXPECT_EQ(copy->uuid_, document->uuid_);
  EXPECT_EQ(copy->d_, 0.0);
  ASSERT_NE(copy->find_metric(13), nullptr);
  EXPECT_EQ(copy->browser()->preferred_url(), "https://results.example/r/5")
      << "the claim address is not kept";
  EXPECT_EQ(copy->json(), load(copy->json())->json()) << "a second trip changes nothing";
}

TEST_F(DocumentTest, EditedJsonLoadsButIsNotGenuine) {
  ScopedRef<TestDocument> document = complete();
  document->seal();
  struct Case {
    const char* member;
    const char* json;
  } cases[] = {
      {"build", "43"},
      {"version", "\"1.2.4\""},
      {"metrics", R"([{"id": 9, "value": "9 cores"}, {"id": 13, "value": "16"}])"},
      {"platform", R"({"os": "Other", "architecture": "x86_64", "bits": 64})"},
      {"checksum", "\"0000000000000000000000000000000000000000\""},
  };
  // Each case re-parses the sealed JSON and replaces one member, so the copy decodes but its
  // content or stored checksum no longer matches.
  for (const Case& c : cases) {
    JSONValue value = JSONValue::parse_text(document->json());
    json_error_t error;
    // JSON_DECODE_ANY lets json_loads accept a bare number or string, not only an object or array.
    json_object_set_new(value.get(), c.member, json_loads(c.json, JSON_DECODE_ANY, &error));
    ScopedRef<TestDocument> copy = load(value.dump());
    ASSERT_NE(copy, nullptr) << c.member;
    EXPECT_FALSE(copy->genuine()) << c.member;
  }
}

TEST_F(DocumentTest, MissingMembersAsTheTableSays) {
  ScopedRef<TestDocument> document = complete();
  // Swaps the native platform for a decoded one with different values, so a document read without
  // a platform member can be told apart.
  document->set_platform(nullptr);
  auto* platform = new PlatformNode();
  JSONValue platform_json =
      JSONValue::parse_text(R"({"os": "Elsewhere", "architecture": "arm", "bits": 32})");
  ASSERT_TRUE(JSONEncoder::decode_node(platform, platform_json));
  document->set_platform(platform);
  document->seal();
  const std::string text = document->json();
  auto without = [&](const char* member) {
    JSONValue value = JSONValue::parse_text(text);
    json_object_del(value.get(), member);
    return load(value.dump());
  };

  // Checksum and uuid are required, so without either the decode fails and load returns null.
  EXPECT_EQ(without("checksum"), nullptr) << "a required member";
  EXPECT_EQ(without("uuid"), nullptr);

  // An absent optional member leaves the node null; the browser url was in the sealed text, so
  // verification fails.
  ScopedRef<TestDocument> no_browser = without("browser");
  ASSERT_NE(no_browser, nullptr);
  EXPECT_EQ(no_browser->browser(), nullptr);
  EXPECT_FALSE(no_browser->genuine()) << "the browser's url was counted";

  // The reading document's constructor platform stays, and its values differ from the sealed ones.
  ScopedRef<TestDocument> no_platform = without("platform");
  ASSERT_NE(no_platform, nullptr);
  EXPECT_NE(no_platform->platform()->os(), "Elsewhere") << "keeps the reading build's platform";
  EXPECT_FALSE(no_platform->genuine());

  JSONValue value = JSONValue::parse_text(text);
  json_object_set_new(value.get(), "browser", json_null());
  ScopedRef<TestDocument> null_browser = load(value.dump());
  ASSERT_NE(null_browser, nullptr);
  ASSERT_NE(null_browser->browser(), nullptr) << "null is present: an empty browser node";
  EXPECT_EQ(null_browser->browser()->url(), "");
}

TEST_F(DocumentTest, TextsMadeValidOnEntryKeepTheDocumentGenuine) {
  ScopedRef<TestDocument> document = complete();
  // The bad bytes are replaced on entry, before sealing, so the checksum already covers the
  // replaced text and the round trip matches.
  document->set_system_uuid("id\xFF");
  auto* browser = new BrowserNode();
  browser->set_url("https://results.example/\xC0");
  document->set_browser(browser);
  document->seal();
  ScopedRef<TestDocument> copy = load(document->json());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->genuine());
  EXPECT_EQ(copy->system_uuid(), "id\xEF\xBF\xBD");
}

}  // namespace
}  // namespace base
