// Fuzz target: a scene file loaded and played for two seconds of headless frames. What the
// loader accepts must be safe to run: no crash, no unbounded memory, no sanitizer report.
// An exception out of a component is the game's own handled failure (the run would end
// with status 1), so it ends the input quietly.
#include <exception>
#include <vector>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Assets assets;
  assets.write_scene(data, size);
  auto game = assets.game();
  eng::Engine& e = game->engine();
  if (!e.load_scene(1).empty()) return 0;
  try {
    for (int f = 0; f < 120; ++f) e.frame(f == 0 ? 0.0 : 1.0 / 60.0);
  } catch (const std::exception&) {
  }
  return 0;
}
