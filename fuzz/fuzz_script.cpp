// Fuzz target: a script parsed and, when it parses, played for up to ten seconds of headless
// frames, line errors and all, on the scene its first line names ("# scene N", as the seeds
// scripts/fuzz.sh makes from the levels' solutions have it), else one the input picks. An
// exception out of the game's code (a run would end with status 1) is a finding.
#include <exception>
#include <string>
#include <vector>

#include "app/script.h"
#include "app/script_driver.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Assets assets;
  const std::string text(reinterpret_cast<const char*>(data), size);
  int scene = static_cast<int>(size % 14);
  if (text.rfind("# scene ", 0) == 0) {
    const int n = std::atoi(text.c_str() + 8);
    if (n >= 0 && n <= 13) scene = n;
  }
  std::vector<app::ScriptLine> lines;
  app::ScriptError err;
  if (!app::parse_script_text("fuzz.txt", text, lines, err)) return 0;
  auto game = assets.game(size % 8 == 0);
  eng::Engine& e = game->engine();
  app::ScriptDriver script("fuzz.txt", std::move(lines));
  if (!script.attach(e, err)) return 0;
  if (!e.load_scene(scene).empty()) return 0;
  app::ScriptDriver::Status st = app::ScriptDriver::Status::Running;
  double now = 0;
  e.on_frame_start = [&] { st = script.run_due(e, now); };
  try {
    for (int f = 0; f < 600; ++f) {
      now = f / 60.0;
      e.frame(f == 0 ? 0.0 : 1.0 / 60.0);
      if (st != app::ScriptDriver::Status::Running) break;
    }
  } catch (const std::exception& ex) {
    fuzz::internal_failure(ex);
  }
  e.on_frame_start = nullptr;
  return 0;
}
