// The desktop program "Orvalis AI". Exit codes: 0 after the message loop,
// 1 when start-up fails (desktop_program.h).

#include "tarvo/backend/backend_driver.h"
#include "tarvo/windows/desktop_program.h"
#include "tarvo/windows/main_window_run.h"

int main() {
  tarvo::DesktopProgram program;
  if (int code = program.start(tarvo::run_inference_benchmark<tarvo::BackendDriver>)) return code;
  return program.run();
}
