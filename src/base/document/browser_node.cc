/*
 * Gives encoders and the checksum only url_ as an element, so claim_url_ never leaves the node;
 * both setters store the text as valid UTF-8.
 */
#include "base/document/browser_node.h"

#include "base/string_util.h"

namespace base {

const std::vector<NodeElement>& BrowserNode::elements() const {
  static const std::vector<NodeElement> table = {
      make_node_element<kElementString>("url", &BrowserNode::url_),
  };
  return table;
}

std::string BrowserNode::name() const { return "browser"; }

void BrowserNode::set_url(std::string_view url) { url_ = to_valid_utf8(url); }

void BrowserNode::set_claim_url(std::string_view claim_url) { claim_url_ = to_valid_utf8(claim_url); }

}  // namespace base
