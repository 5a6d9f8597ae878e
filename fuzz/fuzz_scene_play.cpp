// Fuzz target: a scene file, or a shared template, clip or sound recipe, loaded and played for
// two seconds of headless frames (see harness.h for the input's form). What the loader accepts
// must be safe to run: no crash, no unbounded memory, no sanitizer report, and no exception out
// of the game's code (a run would end with status 1 on it).
#include <exception>
#include <vector>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Assets assets;
  if (size == 0) return 0;
  int scene = 1;
  if (data[0] < 0x80) {
    assets.write_scene(data, size);
  } else {
    if (size < 2) return 0;
    const auto& shared = assets.shared_files();
    assets.replace(shared[(data[0] - 0x80u) % shared.size()], data + 2, size - 2);
    scene = 1 + data[1] % 12;
  }
  {
    auto game = assets.game(size % 8 == 0);
    eng::Engine& e = game->engine();
    if (e.load_scene(scene).empty()) {
      try {
        for (int f = 0; f < 120; ++f) e.frame(f == 0 ? 0.0 : 1.0 / 60.0);
      } catch (const std::exception& ex) {
        fuzz::internal_failure(ex);
      }
    }
  }
  assets.restore();
  return 0;
}
