#include "app/window_main.h"

#include <iostream>

namespace app {

#ifndef HOPRUSH_HAS_WINDOW
int run_window(const CommonOptions&, const WindowOptions&) {
  std::cerr << "hoprush: this build has no game window; use hoprush run --headless\n";
  return 2;
}
#endif

}  // namespace app
