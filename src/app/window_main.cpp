#include "app/window_main.h"

#include <future>
#include <iostream>

#ifdef HOPRUSH_HAS_WINDOW
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/game_session.h"
#include "core/game_manager.h"
#include "screens/ui_manager.h"
#include "app/script_driver.h"
#include "backend/ad_overlay.h"
#include "backend/renderer.h"
#include "backend/screenshot.h"
#include "backend/sdl_audio.h"
#include "backend/ui_renderer.h"
#include "backend/window.h"
#endif

namespace app {

#ifndef HOPRUSH_HAS_WINDOW
int run_window(const CommonOptions&, const WindowOptions&) {
  std::cerr << "hoprush: this build has no game window; use hoprush run --headless\n";
  return 2;
}
#else

namespace {

double ms(double seconds) { return seconds * 1000.0; }

}  // namespace

// Leaving the window during a run pauses the game as the pause button does.
static void pause_when_away(eng::Engine& engine) {
  if (!GameManager::gameStart || engine.time().time_scale() == 0) return;
  if (auto* ui = UIManager::Instance()) ui->Pause_Btn();
}

int run_window(const CommonOptions& common, const WindowOptions& opts) {
  auto since_start = [&opts] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - opts.process_start).count();
  };
  backend::WindowConfig cfg;
  cfg.fullscreen = opts.fullscreen;
  if (!opts.size.empty()) {
    std::string err;
    if (!backend::parse_window_size(opts.size, cfg.width, cfg.height, err)) {
      std::cerr << "hoprush: " << err << "\n";
      return 2;
    }
  }
  std::vector<ScriptLine> lines;
  if (!opts.script.empty()) {
    ScriptError err;
    if (!parse_script(opts.script, lines, err)) {
      std::cerr << "hoprush: " << err.text() << "\n";
      return 2;
    }
  }

  std::string err;
  bool no_display = false;
  // The sounds are synthesised while the window and its GL context come up.
  std::string assets_dir = common.assets_dir.empty() ? eng::default_assets_dir(nullptr) : common.assets_dir;
  auto sounds = std::async(std::launch::async, [assets_dir] { return backend::synthesise_sounds(assets_dir); });
  auto window = backend::Window::open(cfg, err, no_display);
  if (!window) {
    if (no_display)
      std::cerr << "hoprush play: no display to open the game window on (" << err
                << "); use hoprush run --headless\n";
    else
      std::cerr << "hoprush play: the game window cannot be opened: " << err << "; use hoprush run --headless\n";
    return 2;
  }
  double window_ready = since_start();

  std::unique_ptr<eng::AudioOutput> audio;  // outlives the engine, whose sources may still reach it
  GameSession session(common, false);
  eng::Engine& engine = session.engine();
  spdlog::info("window {}x{}, OpenGL {}", window->width(), window->height(), window->gl_description());
  auto renderer = backend::Renderer::create(window->gles(), err);
  if (!renderer) {
    spdlog::error("renderer: {}", err);
    std::cerr << "hoprush play: the renderer cannot start: " << err << "\n";
    return 1;
  }

  bool quit = false;
  engine.device().screen_width = window->width();
  engine.device().screen_height = window->height();
  engine.device().quit = [&quit] { quit = true; };
  engine.device().open_link = [w = window.get()](const std::string& url) { w->open_url(url); };
  // Pointer events reach the UI's hit testing (installed with the session): the hub's hold
  // area runs the runner, its buttons the menus.

  ScriptDriver script(opts.script, std::move(lines));
  {
    ScriptError serr;
    if (!script.attach(engine, serr)) {
      std::cerr << "hoprush: " << serr.text() << "\n";
      return 2;
    }
  }
  auto ui = backend::UiRenderer::create(window->gles(), err);  // null (and logged) when it cannot start
  auto draw = [&] {
    renderer->draw(engine.scene(), window->drawable_width(), window->drawable_height());
    if (ui) ui->draw(engine, window->drawable_width(), window->drawable_height());
  };
  script.screenshot = [&](const std::string& path, std::string& why) {
    // What the window shows now: the state the last frame left.
    draw();
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    window->read_pixels(px, w, h);
    std::string file = backend::screenshot_path(path, session.data_dir());
    if (!backend::write_png(file, px, w, h, why)) return false;
    spdlog::info("screenshot {} ({}x{})", file, w, h);
    return true;
  };

  auto errors = engine.load_scene(opts.scene);
  if (!errors.empty()) {
    for (auto& e : errors) std::cerr << "hoprush: " << e.text() << "\n";
    return 2;
  }
  double scene_ready = since_start();

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  double now = 0, last = 0;
  ScriptDriver::Status st = ScriptDriver::Status::Running;
  engine.on_frame_start = [&] { st = script.run_due(engine, now); };
  int status = 0;
  for (uint64_t frame = 0; !quit; ++frame) {
    auto frame_start = clock::now();
    for (auto& ev : window->poll()) {
      switch (ev.kind) {
        case backend::WindowEvent::Quit:
          quit = true;
          break;
        case backend::WindowEvent::Pointer:
          // A shown ad (or a banner under the finger) takes the pointer from the game.
          if (!backend::ad_overlay_pointer(engine, ev.pointer)) engine.input().push_pointer(ev.pointer);
          break;
        case backend::WindowEvent::Key:
          engine.input().push_key(ev.key);  // Space clicks the jump button, as the hub sets it
          break;
        case backend::WindowEvent::FocusLost:
          pause_when_away(engine);
          break;
        case backend::WindowEvent::Resized:
          engine.device().screen_width = ev.width;
          engine.device().screen_height = ev.height;
          break;
      }
    }
    if (quit) break;
    now = frame == 0 ? 0.0 : std::chrono::duration<double>(clock::now() - start).count();
    // A stall (a dragged window, a slow disk) must not fling the runner across the course.
    double dt = frame == 0 ? 0.0 : std::clamp(now - last, 0.0, 0.1);
    last = now;
    engine.frame(dt);
    if (st == ScriptDriver::Status::Error) {
      std::cerr << "hoprush: " << script.error().text() << "\n";
      status = 2;
      break;
    }
    if (st == ScriptDriver::Status::Quit) break;
    draw();
    window->swap();
    // Where the driver ignores vsync, a frame cap keeps the loop from spinning a core.
    std::this_thread::sleep_until(frame_start + std::chrono::milliseconds(4));
    if (frame == 0) {
      double shown = since_start();
      // The audio device can take a while to open (or to find there is none): it comes up
      // once the first frame is on screen, and what already plays joins in.
      audio = backend::open_sdl_audio(sounds.get());
      engine.set_audio(audio.get());
      spdlog::info("first frame shown {:.0f} ms after start (window {:.0f} ms, scene loaded {:.0f} ms)", ms(shown),
                   ms(window_ready), ms(scene_ready));
    }
  }
  engine.on_frame_start = nullptr;
  engine.ui_dispatch = nullptr;
  engine.set_audio(nullptr);
  return status;
}

#endif

}  // namespace app

// The entry the hoprush executable looks up when it loads this module.
extern "C" __attribute__((visibility("default"))) int hoprush_run_window(const app::CommonOptions* common,
                                                                          const app::WindowOptions* opts) {
  return app::run_window(*common, *opts);
}
