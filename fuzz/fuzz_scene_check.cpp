// Fuzz target: a scene file checked as `hoprush check` does. Every input must end in a list
// of errors or a scene, never a crash, a hang or a sanitizer report.
#include <vector>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Assets assets;
  std::string file = assets.write_scene(data, size);
  auto game = assets.game();
  std::vector<eng::LoadError> errors;
  auto scene = game->engine().build_scene(file, 1, errors);
  return 0;
}
