/*
 * Tests of XMLEncoder. Each test fills the fields of test node types, encodes them and compares
 * the result with exact expected text. Together they cover a platform node, a node holding every
 * element kind written into a stream with altered formatting, number formatting checked against a
 * default ostringstream, text escaping, the node-map case and a whole sealed document read back
 * through xml().
 */
#include "base/document/xml_encoder.h"

#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/document/browser_node.h"
#include "base/document/document.h"
#include "base/document/platform_node.h"
#include "base/document/test_nodes.h"

namespace base {
namespace {

using testing::TemplateTestNode;
using testing::TestLeafNode;
using testing::TestNode;
using testing::WireTestDocument;

// Encodes into a fresh stream with default settings, so the result has no declaration line.
std::string xml_of(const Node& node) {
  std::ostringstream stream;
  XMLEncoder::encode_node(node, stream);
  return stream.str();
}

// A new platform node (reference count 1): Windows, x86_64, 64 bits.
PlatformNode* windows_platform() {
  // The expected output shows that elements 0, 1 and 2 are os, architecture and bits. The caller
  // owns the returned reference, and the tests wrap it in a ScopedRef.
  auto* platform = new PlatformNode();
  const auto& elements = platform->elements();
  *platform->element_ptr<std::string>(elements[0]) = "Windows";
  *platform->element_ptr<std::string>(elements[1]) = "x86_64";
  *platform->element_ptr<int32_t>(elements[2]) = 64;
  return platform;
}

TEST(XMLEncoderTest, WritesAPlatformNodeAsFiveLines) {
  ScopedRef<PlatformNode> platform(windows_platform());
  EXPECT_EQ(
      xml_of(*platform),
      "<platform>\n<os>Windows</os>\n<architecture>x86_64</architecture>\n<bits>64</bits>\n</platform>\n");
}

TEST(XMLEncoderTest, WritesEveryKindWhole) {
  // i32s_ is left unset to show that an empty array still writes its two tag lines, and spare_
  // shows a single child written under its own name "leaf".
  ScopedRef<TemplateTestNode> node(new TemplateTestNode());
  node->i32_ = -7;
  node->i64_ = 1000000000000;
  node->f_ = 1.5f;
  node->d_ = 3.14159265;
  node->s_ = "a\nb";
  node->counts_ = {{"x<", 1}};
  // At six significant digits, 1234567 becomes "1.23457e+06" and 0.00001 becomes "1e-05", as the
  // expected text below shows.
  node->doubles_ = {0.1, 1234567, 0.00001};
  node->i64s_ = {5, -6};
  node->children_ = {new TestLeafNode(7, "p"), new TestLeafNode(8, "q")};
  node->spare_ = new TestLeafNode(9, "r");
  node->note_ = "n";

  // A stream whose own state would change every number.
  std::ostringstream stream;
  // With these settings operator<< would write 5 as "+5" and 1.5 as "+1.50"; the plain numbers
  // expected below prove the encoder ignores the stream's state.
  stream.setf(std::ios::fixed | std::ios::showpos);
  stream.precision(2);
  XMLEncoder::encode_node(*node, stream);

  EXPECT_EQ(stream.str(),
            "<test>\n"
            "<i32>-7</i32>\n"
            "<i64>1000000000000</i64>\n"
            "<f>1.5</f>\n"
            "<d>3.14159</d>\n"
            "<s>a\nb</s>\n"
            "<counts>\n<key>x&lt;</key>\n<value>1</value>\n</counts>\n"
            "<doubles>\n<value>0.1</value>\n<value>1.23457e+06</value>\n<value>1e-05</value>\n</doubles>\n"
            "<i32s>\n</i32s>\n"
            "<i64s>\n<value>5</value>\n<value>-6</value>\n</i64s>\n"
            "<children>\n"
            "<leaf>\n<id>7</id>\n<value>p</value>\n</leaf>\n"
            "<leaf>\n<id>8</id>\n<value>q</value>\n</leaf>\n"
            "</children>\n"
            "<leaf>\n<id>9</id>\n<value>r</value>\n</leaf>\n"
            "<note>n</note>\n"
            "</test>\n");
}

TEST(XMLEncoderTest, FormatsNumbersLikeADefaultStream) {
  struct Case {
    double value;
    const char* text;
  };
  // Each text is checked both in the XML and against `reference << value`, which ties the table to
  // default stream behaviour. For example, 1e6 switches to exponent form because its exponent
  // reaches the precision of 6, and 123456.7 rounds to 123457.
  const Case cases[] = {
      {0, "0"},       {-0.0, "-0"},         {100000, "100000"},
      {1e6, "1e+06"}, {0.0001, "0.0001"},   {1.5e-300, "1.5e-300"},
      {2.5, "2.5"},   {123456.7, "123457"}, {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScopedRef<TemplateTestNode> node(new TemplateTestNode());
    node->d_ = c.value;
    const std::string xml = xml_of(*node);
    EXPECT_NE(xml.find(std::string("<d>") + c.text + "</d>\n"), std::string::npos) << xml;
    std::ostringstream reference;
    reference << c.value;
    EXPECT_EQ(reference.str(), c.text);
  }
}

TEST(XMLEncoderTest, EscapesTexts) {
  struct Case {
    std::string text;
    std::string written;
  };
  // "&amp;" comes out as "&amp;amp;", so escaping is not idempotent. A valid two-byte UTF-8
  // sequence passes unchanged, while the lone byte \xFF becomes the three bytes of U+FFFD.
  const Case cases[] = {
      {"a&b'c<d>e\"f", "a&amp;b&apos;c&lt;d&gt;e&quot;f"},
      {"&amp;", "&amp;amp;"},
      {"&lt;", "&amp;lt;"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad \xFF<", "bad \xEF\xBF\xBD&lt;"},
      // Controls XML cannot hold become U+FFFD; tab, line feed and CR stay.
      {std::string("a\0b\x01\x1F", 5),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"t\tn\nr\r", "t\tn\nr\r"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScopedRef<TestLeafNode> leaf(new TestLeafNode(1, c.text));
    EXPECT_EQ(xml_of(*leaf), "<leaf>\n<id>1</id>\n<value>" + c.written + "</value>\n</leaf>\n");
  }
}

TEST(XMLEncoderTest, LeavesANodeMapOutWithAFatalRecord) {
  ScopedRef<TestNode> node(new TestNode());
  // named_ is the node-map element, the one kind the encoder refuses.
  node->named_ = {{"a", new TestLeafNode(1)}};
  ::testing::internal::CaptureStderr();
  const std::string xml = xml_of(*node);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The record must be FATAL and come from xml_encoder.cc, yet xml_of still returns, which the
  // next checks rely on.
  EXPECT_NE(log.find(":FATAL:xml_encoder.cc("), std::string::npos);
  EXPECT_NE(log.find("Assert failed: false. "), std::string::npos);
  EXPECT_EQ(xml.find("named"), std::string::npos);
  // The element after the node map, an empty note, is still written, so encoding went on past the
  // refused element.
  EXPECT_NE(xml.find("</children>\n<note></note>\n</test>\n"), std::string::npos) << xml;
}

TEST(XMLEncoderTest, WritesASmallDocumentWhole) {
  // document_type and document_version in the expected text come from WireTestDocument itself;
  // unset fields appear as zeros and as empty container lines.
  ScopedRef<WireTestDocument> document(new WireTestDocument(1));
  document->version_ = "1.8.0";
  document->build_ = 42;
  document->branch_ = "main";
  document->commit_ = "0123abcd";
  document->uuid_ = "fd7184ead0f44a9e92e71c585e635e31";
  document->set_system_uuid("machine");
  document->metrics().push_back(new TestLeafNode(3, "Intel & AMD"));
  document->set_platform(windows_platform());
  document->d_ = 0.1;
  document->i64s_ = {8, -9};
  // Sealing comes before xml(), and the checksum is taken from the document instead of being
  // spelled out.
  document->seal();

  EXPECT_EQ(
      document->xml(),
      "<?xml version=\"1.0\"?>\n"
      "<testdoc>\n"
      "<document_type>7</document_type>\n"
      "<document_version>1</document_version>\n"
      "<checksum>" +
          document->checksum() +
          "</checksum>\n"
          "<version>1.8.0</version>\n"
          "<build>42</build>\n"
          "<branch>main</branch>\n"
          "<commit>0123abcd</commit>\n"
          "<uuid>fd7184ead0f44a9e92e71c585e635e31</uuid>\n"
          "<system_uuid>machine</system_uuid>\n"
          "<metrics>\n<leaf>\n<id>3</id>\n<value>Intel &amp; AMD</value>\n</leaf>\n</metrics>\n"
          "<platform>\n<os>Windows</os>\n<architecture>x86_64</architecture>\n<bits>64</bits>\n</platform>\n"
          "<i64>0</i64>\n"
          "<f>0</f>\n"
          "<d>0.1</d>\n"
          "<counts>\n</counts>\n"
          "<doubles>\n</doubles>\n"
          "<i32s>\n</i32s>\n"
          "<i64s>\n<value>8</value>\n<value>-9</value>\n</i64s>\n"
          "</testdoc>\n");
}

}  // namespace
}  // namespace base
