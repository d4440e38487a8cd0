// TarvoBrowserDelegate: the benchmark's own BrowserDelegate, whose key is
// the results service's (results_service_key).

#ifndef TARVO_TARVO_BROWSER_DELEGATE_H_
#define TARVO_TARVO_BROWSER_DELEGATE_H_

#include <string>

#include "tarvo/result_uploader.h"

namespace tarvo {

class TarvoBrowserDelegate : public BrowserDelegate {
 public:
  // The delegate of the process, made on the first call and never freed.
  static TarvoBrowserDelegate* instance();

  // The same 8-character key in every upload.
  std::string hash_salt() override;

 private:
  TarvoBrowserDelegate() = default;
};

}  // namespace tarvo

#endif  // TARVO_TARVO_BROWSER_DELEGATE_H_
