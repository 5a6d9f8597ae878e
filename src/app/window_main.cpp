#include "app/window_main.h"

#include <future>
#include <iostream>

#ifdef HOPRUSH_HAS_WINDOW
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "app/command_line.h"
#include "app/game_session.h"
#include "app/run_loop.h"
#include "backend/ad_overlay.h"
#include "backend/dynamic_resolution.h"
#include "platform/device/jobs.h"
#include "backend/renderer.h"
#include "backend/screenshot.h"
#include "backend/sdl_audio.h"
#include "backend/ui_renderer.h"
#include "backend/window.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#endif

namespace app {

#ifndef HOPRUSH_HAS_WINDOW
int run_window(const CommonOptions&, const WindowOptions&) {
  std::cerr << "hoprush: this build has no game window; use hoprush run --headless\n";
  return 2;
}
#else

#ifdef __EMSCRIPTEN__
// The page's game, for the few calls the page makes into it (see web_main.cpp).
eng::Engine* page_engine = nullptr;
std::string page_storage_problem;
std::function<double()> page_scene_pixels;
int64_t page_frame_limit = -1;
eng::DeviceServices::SafeArea page_safe_area;
#endif

namespace {

double ms(double seconds) { return seconds * 1000.0; }

// The game in its window: the shared run loop plus what only a window has (drawing, the
// window's events, the wall-clock frame time, audio). tick() is one frame, so a blocking
// loop and the browser's per-frame callback drive it alike.
class WindowGame {
 public:
  using clock = std::chrono::steady_clock;

  WindowGame(const WindowOptions& opts, RunOptions ro) : opts_(opts), loop_(std::move(ro)) {}
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;
  ~WindowGame() {
    if (started_) {
      loop_.engine().ui_dispatch = nullptr;
      loop_.engine().set_audio(nullptr);
    }
  }

  std::array<int, 4> safe_{};  // --safe-area: top, right, bottom, left

  double since_start() const {
    return std::chrono::duration<double>(clock::now() - opts_.process_start).count();
  }

  // Everything up to the first frame; false with the exit status in status().
  bool start(const CommonOptions& common) {
    backend::WindowConfig cfg;
    cfg.fullscreen = opts_.fullscreen;
    if (!opts_.safe_area.empty()) {
      try {
        safe_ = safe_area_option(opts_.safe_area);
      } catch (const BadInput& e) {
        std::cerr << "hoprush: " << e.what() << "\n";
        return fail(2);
      }
    }
    if (!loop_.prepare()) return fail(loop_.status());
    // A recorded play (a script with a header) opens on the screen it was played on, and it
    // and a recording run in steps of exactly 1/60 s.
    if (loop_.header().width > 0) {
      cfg.width = loop_.header().width;
      cfg.height = loop_.header().height;
    }
    paced_ = loop_.recording() || !loop_.header().empty();
    if (opts_.width > 0 && opts_.height > 0) {  // checked with the command line; it wins over a header
      cfg.width = opts_.width;
      cfg.height = opts_.height;
    }

    std::string err;
    bool no_display = false;
    // The sounds are synthesised while the window and its GL context come up.
    std::string assets_dir = common.assets_dir.empty() ? eng::default_assets_dir(nullptr) : common.assets_dir;
    sounds_ = eng::start_job([assets_dir] { return backend::synthesise_sounds(assets_dir); });
    window_ = backend::Window::open(cfg, err, no_display);
    if (!window_) {
      if (no_display)
        std::cerr << "hoprush play: no display to open the game window on (" << err
                  << "); use hoprush run --headless\n";
      else
        std::cerr << "hoprush play: the game window cannot be opened: " << err << "; use hoprush run --headless\n";
      return fail(2);
    }
    window_ready_ = since_start();

    try {
      if (!loop_.open(common, false)) return fail(loop_.status());
    } catch (const AlreadyRunning& e) {
      std::cerr << "hoprush: " << e.what() << "\n";
      show_refusal(common, e.what());
      return fail(2);
    }
    eng::Engine& engine = loop_.engine();
    started_ = true;
    engine.log().info(fmt::format("window {}x{}, OpenGL {}", window_->width(), window_->height(), window_->gl_description()));
    if (window_->width() < cfg.width || window_->height() < cfg.height)
      engine.log().warning(fmt::format("window size {}x{} is larger than the display: {}x{}", cfg.width, cfg.height,
                                       window_->width(), window_->height()));
    renderer_ = backend::Renderer::create(window_->gles(), err);
    if (!renderer_) {
      engine.log().error("renderer: " + err);
      std::cerr << "hoprush play: the renderer cannot start: " << err << "\n";
      return fail(1);
    }
    renderer_->set_reduced_motion(engine.device().reduced_motion);
    engine.device().screen_width = window_->width();
    engine.device().screen_height = window_->height();
    engine.device().safe_area = {safe_[0], safe_[1], safe_[2], safe_[3]};
    engine.device().open_link = [w = window_.get()](const std::string& url) { w->open_url(url); };
    ui_ = backend::UiRenderer::create(window_->gles(), err, &engine.log());  // null (and logged) when it cannot start
    loop_.script().screenshot = [this](const std::string& path, std::string& why) {
      // What the window shows now: the state the last frame left.
      draw();
      std::vector<uint8_t> px;
      int w = 0, h = 0;
      window_->read_pixels(px, w, h);
      return save_screenshot(path, px, w, h, why);
    };
    // The screenshot key's service: a window size asked for by the game, and a picture drawn
    // afresh at a multiple of the window's size (not the window's pixels scaled up).
    engine.device().set_resolution = [this](int w, int h, bool fullscreen) {
      if (fullscreen)
        window_->set_fullscreen(true);
      else
        window_->set_size(w, h);
      loop_.engine().device().screen_width = window_->width();
      loop_.engine().device().screen_height = window_->height();
    };
    engine.device().capture_screen = [this](const std::string& name, int scale, std::string& why) {
      auto& dev = loop_.engine().device();
      const int w = dev.screen_width * scale, h = dev.screen_height * scale;
      std::vector<uint8_t> px;
      auto paint = [this](int dw, int dh) {
        renderer_->draw(loop_.engine().scene(), dw, dh, true);
        if (ui_) ui_->draw(loop_.engine(), dw, dh);
      };
      return window_->render_offscreen(w, h, paint, px, why) && save_screenshot(name, px, w, h, why);
    };
    if (!loop_.load_first_scene()) return fail(loop_.status());
#ifdef __EMSCRIPTEN__
    page_engine = &engine;
    engine.device().storage_problem = page_storage_problem;
    if (!(page_safe_area == eng::DeviceServices::SafeArea{})) engine.device().safe_area = page_safe_area;
#endif
    scene_ready_ = since_start();
    start_ = clock::now();
    return true;
  }

  // One tick: the window's events, the game's frame (or, in fixed steps, the frames the clock
  // says are due), drawing. False once the run is over.
  bool tick() {
#ifdef __EMSCRIPTEN__
    // A test that paces the page runs it up to a frame and no further (the events wait).
    if (opts_.fixed_step && page_frame_limit >= 0 && static_cast<int64_t>(frame_) >= page_frame_limit) return true;
#endif
    eng::Engine& engine = loop_.engine();
    take_events();
    if (!loop_.running()) return false;
    int ran = 0;
    if (paced_) {
      // Frames of exactly 1/60 s, as many as are due by the wall clock (a stall of more than
      // 0.1 s is not caught up: the game runs on from where it stood).
      const double wall = frame_ == 0 ? 0.0 : std::chrono::duration<double>(clock::now() - start_).count();
      uint64_t due = static_cast<uint64_t>(wall * 60.0) + 1;
      if (due > frame_ + 6) {
        start_ += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>((due - frame_ - 6) / 60.0));
        due = frame_ + 6;
      }
      for (; frame_ + static_cast<uint64_t>(ran) < due; ++ran) {
        const uint64_t f = frame_ + static_cast<uint64_t>(ran);
        if (!loop_.frame(static_cast<double>(f) * (1.0 / 60.0), f == 0 ? 0.0 : 1.0 / 60.0)) return false;
      }
      if (ran == 0) return true;  // the display is faster than the game's steps: nothing new to draw
    } else {
      double now = frame_ == 0 ? 0.0 : std::chrono::duration<double>(clock::now() - start_).count();
      if (opts_.dynamic_resolution) adapt_resolution(frame_ == 0 ? 0.0 : now - last_);
      // A stall (a dragged window, a slow disk, a hidden tab) must not fling the runner across
      // the course.
      double dt = frame_ == 0 ? 0.0 : std::clamp(now - last_, 0.0, 0.1);
      if (opts_.fixed_step) {
        now = static_cast<double>(frame_) / 60.0;
        dt = frame_ == 0 ? 0.0 : 1.0 / 60.0;
      }
      last_ = now;
      if (!loop_.frame(now, dt)) return false;
      ran = 1;
    }
    draw();
    window_->swap();
#ifdef __EMSCRIPTEN__
    // The frame's saved values go back to IndexedDB (the page coalesces the writes).
    if (loop_.session().writes() != persisted_) {
      persisted_ = loop_.session().writes();
      loop_.session().store().flush();
      EM_ASM({ if (Module.hoprushPersist) Module.hoprushPersist(); });
    }
    if (frame_ == 0) EM_ASM({ if (Module.hoprushShown) Module.hoprushShown(); });
#endif
    if (frame_ == 0) {
      double shown = since_start();
      // The audio device can take a while to open (or to find there is none): it comes up
      // once the first frame is on screen, and what already plays joins in.
      audio_ = backend::open_sdl_audio(sounds_.get(), &engine.log());
      engine.set_audio(audio_.get());
      engine.log().info(fmt::format("first frame shown {:.0f} ms after start (window {:.0f} ms, scene loaded {:.0f} ms)",
                                    ms(shown), ms(window_ready_), ms(scene_ready_)));
    }
    frame_ += static_cast<uint64_t>(ran);
    return true;
  }

  int finish() { return loop_.finish(); }
  int status() const { return status_; }
  // The pixels the 3D scene is drawn at now (dynamic resolution), 0 when it draws every one.
  double scene_pixels() const { return opts_.dynamic_resolution ? dynamic_.pixels() : 0.0; }

 private:
  bool fail(int status) {
    status_ = status;
    return false;
  }
  // A picture to its file (relative names under the data dir's screenshots/), with a log line.
  bool save_screenshot(const std::string& name, const std::vector<uint8_t>& px, int w, int h, std::string& why) {
    std::string file = backend::screenshot_path(name, loop_.session().data_dir());
    if (!backend::write_png(file, px, w, h, why)) return false;
    loop_.engine().log().info(fmt::format("screenshot {} ({}x{})", file, w, h));
    return true;
  }
  // The game cannot start (another copy runs on its saved progress): the window says so until
  // the player closes it, presses a key or taps, or ten seconds have gone.
  void show_refusal(const CommonOptions& common, const std::string& why) {
    std::string err;
    renderer_ = backend::Renderer::create(window_->gles(), err);
    ui_ = backend::UiRenderer::create(window_->gles(), err);
    if (!renderer_ || !ui_) return;
    // A game on no saved progress at all, for the screen size and the font.
    GameSession stand_in(common, eng::make_memory_store(), false);
    eng::Engine& engine = stand_in.engine();
    std::vector<std::string> lines = {"Another copy of the game is playing on",
                                      "this saved progress. Two at once would",
                                      "overwrite each other's rewards.",
                                      "Close the other one first."};
    if (auto p = why.find("process "); p != std::string::npos)
      lines.push_back("(It is " + why.substr(p, why.find(')', p) - p) + ".)");
    const auto until = clock::now() + std::chrono::seconds(10);
    while (clock::now() < until) {
      bool done = false;
      for (auto& ev : window_->poll()) {
        if (ev.kind == backend::WindowEvent::Quit || ev.kind == backend::WindowEvent::Key ||
            (ev.kind == backend::WindowEvent::Pointer && ev.pointer.kind == eng::PointerEvent::Up))
          done = true;
      }
      if (done) break;
      engine.device().screen_width = window_->width();
      engine.device().screen_height = window_->height();
      ui_->set_notice(backend::start_refused_notice(static_cast<float>(window_->width()),
                                                    static_cast<float>(window_->height()),
                                                    "Hop Rush is already running", lines));
      renderer_->draw(engine.scene(), window_->drawable_width(), window_->drawable_height());
      ui_->draw(engine, window_->drawable_width(), window_->drawable_height());
      window_->swap();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ui_.reset();
    renderer_.reset();
  }

  // Dynamic resolution: between a small phone's pixel count (or a tenth of the screen's) and
  // the screen's own, starting where a software GL is drawn at anyway (a 540x960 phone's).
  void adapt_resolution(double wall_dt) {
    const double screen = static_cast<double>(window_->drawable_width()) * window_->drawable_height();
    if (screen != dynamic_screen_) {
      dynamic_screen_ = screen;
      const double least = std::min(screen, std::max(360.0 * 640.0, screen * 0.1));
      dynamic_.set_limits(least, screen, renderer_->software_gl() ? 540.0 * 960.0 : screen);
      renderer_->set_scene_pixels(dynamic_.pixels());
    }
    if (dynamic_.frame(wall_dt)) renderer_->set_scene_pixels(dynamic_.pixels());
  }

  // The window's events become script commands that run at the next frame's start, as the same
  // lines of a script would (and, recording, go into the recording as they ran).
  void take_events() {
    eng::Engine& engine = loop_.engine();
    ScriptDriver& live = loop_.script();
    std::string move;                        // the last pointer move of this poll, while held
    std::map<std::string, std::string> axes;  // the last value of each pad axis of this poll
    auto flush = [&] {
      if (!move.empty()) live.push_live(move);
      move.clear();
      // An axis goes in when its value (two decimals are plenty for a stick) has changed.
      for (auto& [name, line] : axes) {
        std::string& last = last_axis_[name];
        if (last.empty()) last = "pad axis " + name + " 0.00";
        if (line != last) live.push_live(line);
        last = line;
      }
      axes.clear();
    };
    auto point = [](const char* kind, float x, float y) { return fmt::format("touch {} {:g} {:g}", kind, x, y); };
    for (auto& ev : window_->poll()) {
      switch (ev.kind) {
        case backend::WindowEvent::Quit:
          flush();
          live.push_live("quit");
          break;
        case backend::WindowEvent::Pointer: {
          // A shown ad (or a banner under the finger) takes the pointer from the game.
          std::string ad = backend::ad_overlay_command(engine, ev.pointer);
          if (!ad.empty()) {
            if (ad != "-") {
              flush();
              live.push_live(ad);
            }
            break;
          }
          if (ev.pointer.kind == eng::PointerEvent::Move) {
            if (held_) move = point("move", ev.pointer.x, ev.pointer.y);
            break;
          }
          flush();
          held_ = ev.pointer.kind == eng::PointerEvent::Down;
          live.push_live(point(held_ ? "down" : "up", ev.pointer.x, ev.pointer.y));
          break;
        }
        case backend::WindowEvent::Key: {
          // Space clicks the jump button, as the hub sets it; keys named with a space (Left
          // Shift) mean nothing to the game, but the keypad's Enter is Enter.
          std::string key = ev.key == "Keypad Enter" ? "Return" : ev.key;
          if (key.find(' ') != std::string::npos) break;
          flush();
          live.push_live("key " + key);
          break;
        }
        case backend::WindowEvent::FocusLost:
        case backend::WindowEvent::FocusGained:
          flush();
          live.push_live(ev.kind == backend::WindowEvent::FocusLost ? "focus lost" : "focus gained");
          break;
        case backend::WindowEvent::Resized:
          flush();
          if (!live.push_live(fmt::format("resize {}x{}", ev.width, ev.height))) {
            engine.device().screen_width = ev.width;  // smaller than any phone: not recorded
            engine.device().screen_height = ev.height;
          }
          break;
        case backend::WindowEvent::Pad: {
          const eng::PadEvent& p = ev.pad;
          if (p.kind == eng::PadEvent::Axis) {
            axes[p.name] = fmt::format("pad axis {} {:.2f}", p.name, p.value);
            break;
          }
          flush();
          if (p.kind == eng::PadEvent::Added) live.push_live("pad added");
          else if (p.kind == eng::PadEvent::Removed) live.push_live("pad removed");
          else live.push_live(std::string(p.kind == eng::PadEvent::ButtonDown ? "pad down " : "pad up ") + p.name);
          break;
        }
      }
    }
    flush();
  }
  void draw() {
    renderer_->draw(loop_.engine().scene(), window_->drawable_width(), window_->drawable_height());
    if (ui_) ui_->draw(loop_.engine(), window_->drawable_width(), window_->drawable_height());
  }

  WindowOptions opts_;
  std::unique_ptr<eng::AudioOutput> audio_;  // outlives the engine, whose sources may still reach it
  RunLoop loop_;
  std::future<std::shared_ptr<backend::SynthesisedSounds>> sounds_;
  std::unique_ptr<backend::Window> window_;
  std::unique_ptr<backend::Renderer> renderer_;
  std::unique_ptr<backend::UiRenderer> ui_;
  backend::DynamicResolution dynamic_;
  double dynamic_screen_ = 0;
  bool started_ = false;
  bool paced_ = false;  // frames of exactly 1/60 s, paced by the wall clock
  bool held_ = false;   // the pointer is down (its moves matter then)
  std::map<std::string, std::string> last_axis_;  // the last line sent for each pad axis
  int status_ = 0;
  uint64_t frame_ = 0;
  uint64_t persisted_ = 0;
  clock::time_point start_;
  double last_ = 0, window_ready_ = 0, scene_ready_ = 0;
};

}  // namespace

int run_window(const CommonOptions& common, const WindowOptions& opts) {
  RunOptions ro;
  ro.scene = opts.scene;
  ro.scene_set = opts.scene_set;
  ro.script = opts.script;
  ro.record = opts.record;
  ro.trace = opts.trace;
#ifdef __EMSCRIPTEN__
  // The browser calls one frame per display refresh; the game lives as long as the page.
  static WindowGame* game = nullptr;
  game = new WindowGame(opts, ro);
  page_scene_pixels = [] { return game->scene_pixels(); };
  if (!game->start(common)) return game->status();
  emscripten_set_main_loop([] {
    if (!game->tick()) {
      emscripten_cancel_main_loop();
      game->finish();
      // A page cannot close itself: it says the game is over.
      EM_ASM({ if (Module.hoprushEnded) Module.hoprushEnded(); });
    }
  }, 0, false);
  return 0;
#else
  WindowGame game(opts, ro);
  if (!game.start(common)) return game.status();
  for (;;) {
    auto frame_start = WindowGame::clock::now();
    if (!game.tick()) break;
    // Where the driver ignores vsync, a frame cap keeps the loop from spinning a core.
    std::this_thread::sleep_until(frame_start + std::chrono::milliseconds(4));
  }
  return game.finish();
#endif
}

#endif

}  // namespace app

#ifndef __EMSCRIPTEN__
// The entry the hoprush executable looks up when it loads this module.
extern "C" __attribute__((visibility("default"))) int hoprush_run_window(const app::CommonOptions* common,
                                                                          const app::WindowOptions* opts) {
  return app::run_window(*common, *opts);
}
#endif
