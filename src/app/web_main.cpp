// The page's program: the game window on the page's canvas, the saved progress in /save (a
// folder web/pre.js keeps in IndexedDB), the assets in /assets (packed with the page).
// Arguments come from the page's address (?scene=1&seed=5&clock=...&offline&fixed&record), and
// the system's reduced-motion setting, see pre.js.
#include <emscripten.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/window_main.h"
#include "platform/scene/active_ui.h"
#include "backend/ad_overlay.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_pointer.h"
#include "platform/ui/ui_world.h"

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

// What keeps the browser from keeping the saved progress, for the "Not saving" strip: a heading,
// a line break and what it means; "" once it saves again. Kept until the game runs.
EMSCRIPTEN_KEEPALIVE void hoprush_set_storage_problem(const char* text) {
  app::page_storage_problem = text ? text : "";
  if (app::page_engine) app::page_engine->device().storage_problem = app::page_storage_problem;
}

// The names of the shown buttons whose rectangles meet the rectangle X0,Y0 - X1,Y1 (page
// pixels, as hoprush_locate's), comma-separated; "" when none does; also "Ad", "Banner" and
// "SavingNotice" for a test ad, a banner and the "Not saving" strip there. The page keeps its
// own button off them.
EMSCRIPTEN_KEEPALIVE const char* hoprush_buttons_in(float x0, float y0, float x1, float y1) {
  static std::string out;
  out.clear();
  eng::Scene* scene = app::page_engine ? app::page_engine->scene() : nullptr;
  if (!scene) return out.c_str();
  for (eng::Canvas* c : scene->ui().shown_canvases())
    for (const eng::UiNode& n : c->layout()) {
      if (!n.button || !n.ref) continue;
      const eng::UiRect b = n.bounds();
      if (b.x1 <= x0 || b.x0 >= x1 || b.y1 <= y0 || b.y0 >= y1) continue;
      if (!out.empty()) out += ",";
      out += n.object->name();
    }
  // A shown test ad and the banners take the pointer before the game's buttons.
  auto meets = [&](const backend::OverlayPiece& p) { return p.x1 > x0 && p.x0 < x1 && p.y1 > y0 && p.y0 < y1; };
  backend::AdOverlay ads = backend::ad_overlay(*app::page_engine);
  if (ads.covers_screen && (meets(ads.close) || meets(ads.card))) out += out.empty() ? "Ad" : ",Ad";
  for (const auto& b : ads.banners)
    if (meets(b)) out += out.empty() ? "Banner" : ",Banner";
  // Not a control, but the player must be able to read it.
  for (const auto& p : backend::saving_notice(*app::page_engine))
    if (meets(p)) {
      out += out.empty() ? "SavingNotice" : ",SavingNotice";
      break;
    }
  return out.c_str();
}

// The pixels the 3D scene is drawn at now (dynamic resolution); 0 when the renderer counts them
// by its own rule (a software GL: a 540x960 phone's).
EMSCRIPTEN_KEEPALIVE double hoprush_scene_pixels() {
  return app::page_scene_pixels ? app::page_scene_pixels() : 0.0;
}

// With ?fixed: run the frames before frame N and wait there (N < 0: run on). A test paces the
// page this way so that a touch lands on the frame a script names however loaded the machine.
EMSCRIPTEN_KEEPALIVE void hoprush_run_until_frame(int n) { app::page_frame_limit = n; }

// A key press from the page (the browser's back button is the game's Escape).
EMSCRIPTEN_KEEPALIVE void hoprush_key(const char* key) {
  if (app::page_engine && key) app::page_engine->input().push_key(key);
}

// The page lost or regained the player (pagehide, pageshow): as the window's focus.
EMSCRIPTEN_KEEPALIVE void hoprush_focus(int has_focus) {
  if (app::page_engine) app::page_engine->input().push_focus(has_focus != 0);
}

// The page's safe area (CSS env(safe-area-inset-*)), in the game's screen pixels, which on the
// page are CSS pixels (as hoprush_locate's): the UI is laid out inside it from the next frame on. The page calls
// it at start and on every resize or turn; before the game runs it is kept for the start.
EMSCRIPTEN_KEEPALIVE void hoprush_set_safe_area(int top, int right, int bottom, int left) {
  auto clean = [](int v) { return v < 0 ? 0 : v > 10000 ? 10000 : v; };
  app::page_safe_area = {clean(top), clean(right), clean(bottom), clean(left)};
  if (app::page_engine) app::page_engine->device().safe_area = app::page_safe_area;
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
    EM_ASM({ if (Module.hoprushFailed) Module.hoprushFailed(2); });
    return 2;
  }
  int status = 1;
  try {
    status = app::run_window(cl.common, cl.window);
  } catch (const std::exception& e) {
    std::cerr << "hoprush: internal failure: " << e.what() << "\n";
  }
  // The game did not start (no WebGL, a bad address): the page shows why, not "Loading".
  if (status != 0) EM_ASM({ if (Module.hoprushFailed) Module.hoprushFailed($0); }, status);
  return status;
}
