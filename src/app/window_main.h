// The game window (when this build has one).
#pragma once
#include <chrono>
#include <string>

#include "app/options.h"
#include "platform/scene/engine.h"

namespace app {

struct WindowOptions {
  int scene = 0;
  std::string size;  // WxH
  std::string safe_area;  // TOP,RIGHT,BOTTOM,LEFT in pixels of the drawable
  bool fullscreen = false;
  std::string script;
  // Every frame advances exactly 1/60 s of game time whatever the wall clock says, as headless
  // runs do (the page's scripted tests: touches then land on the frames a script names).
  bool fixed_step = false;
  // When main() began, for the start-up figure (the module is loaded later).
  std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
};

// Opens the window and plays; returns the exit status (2 when no display is available).
// In the browser it returns once the first frame is scheduled; the page's frame callback
// runs the game from then on.
int run_window(const CommonOptions& common, const WindowOptions& opts);

#ifdef __EMSCRIPTEN__
// The game running on the page (null before it starts).
extern eng::Engine* page_engine;
// The safe area the page gave before the game ran (hoprush_set_safe_area).
extern eng::DeviceServices::SafeArea page_safe_area;
#endif

}  // namespace app
