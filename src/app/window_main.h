// The game window (when this build has one).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/options.h"
#include "platform/scene/engine.h"

namespace app {

struct WindowOptions {
  int scene = 0;
  int width = 0, height = 0;  // pixels (checked by size_option); 0: the portrait default
  std::string safe_area;  // TOP,RIGHT,BOTTOM,LEFT in the window's pixels (the screen the UI is laid out on)
  bool scene_set = true;  // false: a script's header may choose the scene
  bool fullscreen = false;
  std::string script;
  // Records the play as a script to this file; the window then runs frames of exactly 1/60 s
  // (as many as the wall clock says are due), so that a headless replay is the same run.
  std::string record;
  std::string trace;  // the trace (JSON Lines) to this file, "-" for stdout
  // Every frame advances exactly 1/60 s of game time whatever the wall clock says, as headless
  // runs do (the page's scripted tests: touches then land on the frames a script names).
  bool fixed_step = false;
  // The page: the 3D scene's pixel count follows the measured frame rate (the UI stays sharp).
  bool dynamic_resolution = false;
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
// What keeps the browser's storage from saving (set by the page, also before the game starts).
extern std::string page_storage_problem;
// The pixels the page's 3D scene is drawn at now (0: every one; unset before the game starts).
extern std::function<double()> page_scene_pixels;
// With a fixed step: the page runs frames 0 .. this - 1 and then waits (-1: no limit).
extern int64_t page_frame_limit;
// The safe area the page gave before the game ran (hoprush_set_safe_area).
extern eng::DeviceServices::SafeArea page_safe_area;
#endif

}  // namespace app
