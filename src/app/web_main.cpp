// The page's program: the game window on the page's canvas, the saved progress in /save (a
// folder web/pre.js keeps in IndexedDB), the assets in /assets (packed with the page).
// Arguments come from the page's address (?scene=1&seed=5&clock=...&offline&fixed), see pre.js.
#include <emscripten.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/window_main.h"
#include "platform/scene/active_ui.h"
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
  // The address's arguments, read by the command line's own rows (ranges and messages).
  app::CommandLine cl;
  try {
    std::vector<std::string> ignored;
    cl = app::read_page_arguments(std::vector<std::string>(argv + 1, argv + argc), ignored);
    for (auto& a : ignored) std::cerr << "hoprush: unknown page argument \"" << a << "\" ignored\n";
    cl.common.data_dir = "/save";
    cl.common.assets_dir = "/assets";
    app::check_command_line(cl);
  } catch (const app::BadInput& e) {
    std::cerr << "hoprush: the page's address: " << e.what() << "\n";
    return 2;
  }
  try {
    return app::run_window(cl.common, cl.window);
  } catch (const std::exception& e) {
    std::cerr << "hoprush: internal failure: " << e.what() << "\n";
    return 1;
  }
}
