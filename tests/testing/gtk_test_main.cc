// The main of the desktop widget tests: GTK is started on this thread, which
// becomes the UI thread, and the archives are loaded before any test runs.
// Needs a display (the tests run under xvfb-run).

#include <cstdio>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "tarvo/windows/ui/ui_thread.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!ui::initialize_toolkit()) {
    std::fprintf(stderr, "no display: run the widget tests under xvfb-run\n");
    return 1;
  }
  base::AssetManager::instance().load_archive("tarvo.vlix");
  return RUN_ALL_TESTS();
}
