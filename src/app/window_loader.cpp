// The window lives in a module loaded only when the window is wanted: SDL, the GL loader and
// the audio codecs cost a headless run or a tool command more than its whole work at start-up.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <vector>

#include "app/window_main.h"

namespace app {

int run_window(const CommonOptions& common, const WindowOptions& opts) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  // Beside the program in the build folder; under PREFIX/lib*/hoprush once installed.
  std::vector<std::filesystem::path> places{exe.parent_path() / "libhoprush_window.so"};
  for (const char* lib : {"lib", "lib64"})
    places.push_back(exe.parent_path().parent_path() / lib / "hoprush" / "libhoprush_window.so");
#ifdef HOPRUSH_INSTALL_LIBDIR
  places.push_back(exe.parent_path().parent_path() / HOPRUSH_INSTALL_LIBDIR / "hoprush" / "libhoprush_window.so");
#endif
  std::filesystem::path module = places.front();
  for (auto& p : places)
    if (std::filesystem::exists(p, ec)) {
      module = p;
      break;
    }
  void* h = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::cerr << "hoprush: the game window is not available in this build (" << dlerror()
              << "); use hoprush run --headless\n";
    return 2;
  }
  using Entry = int (*)(const CommonOptions*, const WindowOptions*);
  auto entry = reinterpret_cast<Entry>(dlsym(h, "hoprush_run_window"));
  if (!entry) {
    std::cerr << "hoprush: " << module.string() << " has no window entry; use hoprush run --headless\n";
    return 2;
  }
  return entry(&common, &opts);
}

}  // namespace app
