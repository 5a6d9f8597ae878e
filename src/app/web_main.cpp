// The page's program: the game window on the page's canvas, the saved progress in /save (a
// folder web/pre.js keeps in IndexedDB), the assets in /assets (packed with the page).
// Arguments come from the page's address (?scene=1&seed=5&clock=...&offline&fixed&record), and
// the system's reduced-motion setting, see pre.js.
#include <emscripten.h>

#include <iostream>
#include <string>

#include "app/options.h"
#include "app/window_main.h"
#include "platform/ui/ui_pointer.h"

// What the page (and its browser test) may ask the running game.
extern "C" {

// Seconds of unscaled run time since the first frame; -1 before the game runs.
EMSCRIPTEN_KEEPALIVE double hoprush_time() {
  return app::page_engine ? app::page_engine->time().unscaled_time() : -1.0;
}

// "X,Y": where the shown UI object NAME's centre is, in page pixels; "" when it is not shown.
EMSCRIPTEN_KEEPALIVE const char* hoprush_locate(const char* name) {
  static std::string out;
  out.clear();
  if (app::page_engine && name)
    if (auto p = eng::locate_ui(*app::page_engine, name)) out = std::to_string(p->first) + "," + std::to_string(p->second);
  return out.c_str();
}

// The saved integer KEY, or FALLBACK when none is saved (or the game is not running).
EMSCRIPTEN_KEEPALIVE int hoprush_pref(const char* key, int fallback) {
  if (!app::page_engine || !key) return fallback;
  return app::page_engine->prefs().get_int(key, fallback);
}

}  // extern "C"

int main(int argc, char** argv) {
  app::CommonOptions common;
  common.data_dir = "/save";
  common.assets_dir = "/assets";
  app::WindowOptions win;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    try {
      if (a == "--scene") win.scene = app::scene_option(value());
      else if (a == "--seed") common.seed = app::seed_option(value());
      else if (a == "--clock") common.clock = value();
      else if (a == "--script") win.script = value();
      else if (a == "--offline") common.offline = true;
      else if (a == "--fixed-step") win.fixed_step = true;
      else if (a == "--record") win.record = value();
      else if (a == "--reduced-motion") common.reduced_motion = true;
      else if (a == "-v") common.verbose = true;
      else std::cerr << "hoprush: unknown page argument \"" << a << "\" ignored\n";
    } catch (const app::BadInput& e) {
      std::cerr << "hoprush: the page's address: " << e.what() << "\n";
      return 2;
    }
  }
  try {
    return app::run_window(common, win);
  } catch (const std::exception& e) {
    std::cerr << "hoprush: internal failure: " << e.what() << "\n";
    return 1;
  }
}
