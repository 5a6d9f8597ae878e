// Fuzz target: a script parsed and, when it parses, played on level 1 for up to ten
// seconds of headless frames, line errors and all.
#include <exception>
#include <string>
#include <vector>

#include "app/script.h"
#include "app/script_driver.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Assets assets;
  // The static initialiser runs once per process, so later inputs find these scenes already in the
  // shared folder and copy nothing.
  static const bool scenes_copied = [] {
    for (const char* s : {"00-menu.json", "01-level1.json", "02-level2.json", "13-shop.json"}) assets.copy_scene(s);
    return true;
  }();
  (void)scenes_copied;
  std::vector<app::ScriptLine> lines;
  app::ScriptError err;
  if (!app::parse_script_text("fuzz.txt", std::string(reinterpret_cast<const char*>(data), size), lines, err))
    return 0;
  auto game = assets.game();
  eng::Engine& e = game->engine();
  app::ScriptDriver script("fuzz.txt", std::move(lines));
  if (!script.attach(e, err)) return 0;
  if (!e.load_scene(1).empty()) return 0;
  app::ScriptDriver::Status st = app::ScriptDriver::Status::Running;
  double now = 0;
  // The hook holds st and now by reference, and script dies before the game that runs it; that is
  // why the hook is cleared before returning.
  e.on_frame_start = [&] { st = script.run_due(e, now); };
  try {
    for (int f = 0; f < 600; ++f) {
      // Taken from the frame number, not summed, so rounding does not build up: frame 90 is 1.5 s,
      // and the last, 599, about 9.98 s.
      now = f / 60.0;
      e.frame(f == 0 ? 0.0 : 1.0 / 60.0);
      if (st != app::ScriptDriver::Status::Running) break;
    }
  } catch (const std::exception&) {
  }
  e.on_frame_start = nullptr;
  return 0;
}
