// BrowserNode: the addresses of an uploaded document on the results service.

#ifndef BASE_DOCUMENT_BROWSER_NODE_H_
#define BASE_DOCUMENT_BROWSER_NODE_H_

#include <string>
#include <vector>

#include "base/document/node.h"

namespace base {

class BrowserNode : public Node {
 public:
  // Both addresses empty; the decoders fill the result address.
  BrowserNode() = default;

  // One element, "url" (string). The claim address is no element: it is
  // neither encoded nor checksummed, so a decoded node has none.
  const std::vector<NodeElement>& elements() const override;
  // "browser".
  std::string name() const override;

  // The address of the document's page on the results service.
  virtual std::string url() const { return url_; }
  // The claim address when there is one, else the result address.
  virtual std::string preferred_url() const { return claim_url_.empty() ? url_ : claim_url_; }

  // The texts are stored as valid UTF-8 (bad bytes become U+FFFD).
  void set_url(std::string_view url);
  void set_claim_url(std::string_view claim_url);

 private:
  std::string url_;
  std::string claim_url_;
};

}  // namespace base

#endif  // BASE_DOCUMENT_BROWSER_NODE_H_
