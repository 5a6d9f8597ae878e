// The game window (when this build has one).
#pragma once
#include <chrono>
#include <string>

#include "app/options.h"
#include "platform/scene/engine.h"

namespace app {

struct WindowOptions {
  int scene = 0;
  bool scene_set = true;  // false: a script's header may choose the scene
  std::string size;  // WxH
  bool fullscreen = false;
  std::string script;
  // Records the play as a script to this file; the window then runs frames of exactly 1/60 s
  // (as many as the wall clock says are due), so that a headless replay is the same run.
  std::string record;
  std::string trace;  // the trace (JSON Lines) to this file, "-" for stdout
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
#endif

}  // namespace app
