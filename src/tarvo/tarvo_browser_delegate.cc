/*
 * Supplies the process-wide delegate, made once and never freed, whose key is
 * results_service_key().
 */
#include "tarvo/tarvo_browser_delegate.h"

#include "tarvo/upload_settings.h"

namespace tarvo {

TarvoBrowserDelegate* TarvoBrowserDelegate::instance() {
  static TarvoBrowserDelegate* const delegate = new TarvoBrowserDelegate();
  return delegate;
}

std::string TarvoBrowserDelegate::hash_salt() { return results_service_key(); }

}  // namespace tarvo
