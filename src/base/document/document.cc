/*
 * Implements the Document root. The constructor gives a new UUID and the native platform node, and
 * the destructor releases every child reference the document holds. checksum hashes the salt
 * followed by checksum_text. verify compares the stored checksum with a fresh one and sets
 * genuine_, and seal stores a fresh one. begin_update and end_update pair the two, so an update is
 * sealed only when the document was genuine at begin_update. The three text forms come from the
 * matching encoders.
 */
#include "base/document/document.h"

#include "base/crypto/sha1.h"
#include "base/document/binary_encoder.h"
#include "base/document/json_encoder.h"
#include "base/document/xml_encoder.h"
#include "base/logging.h"
#include "base/random.h"
#include "base/string_util.h"

namespace base {
namespace {

// Stores `node` in `slot` with the caller's reference, releasing the node
// held before; the node already held stays as it is.
void replace_child(Node*& slot, Node* node) {
  // Without this return, passing the held node would release it, possibly destroying it, and then
  // store that same pointer.
  if (slot == node) return;
  if (slot) slot->release();
  slot = node;
}

}  // namespace

Document::Document(int32_t document_type, int32_t document_version)
    : document_type_(document_type),
      document_version_(document_version),
      uuid_(generate_uuid()),
      platform_(PlatformNode::create_native()) {}

Document::~Document() {
  release_nodes(metrics_);
  if (browser_) browser_->release();
  if (platform_) platform_->release();
}

const std::vector<NodeElement>& Document::elements() const { return document_elements(); }

const std::vector<NodeElement>& Document::document_elements() {
  static const std::vector<NodeElement> table = {
      make_node_element<kElementInt32>("document_type", &Document::document_type_),
      make_node_element<kElementInt32>("document_version", &Document::document_version_),
      make_node_element<kElementString>("checksum", &Document::checksum_, /*optional=*/false,
                                        /*excluded_from_checksum=*/true),
      make_node_element<kElementString>("version", &Document::version_),
      make_node_element<kElementInt32>("build", &Document::build_),
      make_node_element<kElementString>("branch", &Document::branch_),
      make_node_element<kElementString>("commit", &Document::commit_),
      make_node_element<kElementString>("uuid", &Document::uuid_),
  };
  return table;
}

void Document::set_system_uuid(std::string_view system_uuid) { system_uuid_ = to_valid_utf8(system_uuid); }

Node* Document::find_metric(int32_t id) const {
  for (Node* node : metrics_)
    if (node && node->metric_id() == id) return node;
  return nullptr;
}

void Document::set_browser(BrowserNode* node) { replace_child(browser_, node); }

void Document::set_platform(PlatformNode* node) { replace_child(platform_, node); }

std::string Document::checksum() const { return sha1_hex(checksum_salt() + checksum_text()); }

// An empty stored checksum never equals the 40 digits, so a new, unsealed document stops being
// genuine here.
void Document::verify() { genuine_ = checksum_ == checksum(); }

void Document::seal() {
  // A failed assertion is logged and sealing still goes on, so the checksum is stored either way.
  BASE_ASSERT(genuine());
  checksum_ = checksum();
}

void Document::begin_update() { verify(); }

void Document::end_update() {
  // A document that did not match at begin_update keeps its old checksum, so an update can never
  // make it genuine.
  if (genuine_) seal();
}

std::string Document::binary() const { return BinaryEncoder::encode(*this).value_or(std::string()); }

std::string Document::json() const { return JSONEncoder::encode(*this); }

std::string Document::xml() const { return XMLEncoder::encode(*this); }

}  // namespace base
