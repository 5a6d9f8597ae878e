// What drawing the UI costs a frame, under a display (Xvfb with Mesa's software GL in CI),
// in a 540×960 window without vsync.
//   UiPass/*   the UI pass alone, after a finished 3D pass: ui->draw and the GPU work it
//              queued (median_ms; cpu_median_ms is the CPU part: gathering, batching, upload)
//                Hud     level 1 after the count-down: top bar, lives, counters, jump button
//                Pause   level 1 paused: the pause panel and its buttons over a dimmed scene
//                Levels  the menu's level selection: twelve level buttons and their numbers
//   FramePair  whole frames (game step, 3D, UI) of the same states, the UI on and off in
//              turns so that both see the same machine load: what the UI adds to a frame
//   FirstFrame a fresh UI renderer's first frame, which paints every sprite and label
//              (create_ms: making the renderer: programs, atlas, font)
// Usage: xvfb-run -a -s "-screen 0 720x1280x24" build/ui_draw_bench [benchmark flags]
#include <cstdio>
#include <cstdlib>

#ifndef HOPRUSH_HAS_WINDOW
int main() {
  std::puts("ui_draw_bench: this build has no window backend");
  return 0;
}
#else
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "bench_util.h"
#include "backend/renderer.h"
#include "backend/ui_renderer.h"
#include "backend/window.h"
#include "screens/ui_manager.h"

namespace fs = std::filesystem;

namespace {

// One window, one game and both renderers for the whole run.
struct Rig {
  fs::path data;
  std::unique_ptr<backend::Window> window;
  std::unique_ptr<app::GameSession> session;
  std::unique_ptr<backend::Renderer> renderer;
  std::unique_ptr<backend::UiRenderer> ui;
  std::string state;
  bool ok = false;

  Rig() {
    std::random_device rd;
    data = fs::temp_directory_path() / ("hoprush-ui-bench-" + std::to_string(rd()));
    backend::WindowConfig cfg;
    cfg.vsync = false;
    std::string err;
    bool no_display = false;
    window = backend::Window::open(cfg, err, no_display);
    if (!window) {
      std::fprintf(stderr, "ui_draw_bench: %s\n", err.c_str());
      return;
    }
    app::CommonOptions opts;
    opts.data_dir = data.string();
    opts.assets_dir = HOPRUSH_SOURCE_ASSETS;
    opts.seed = 1;
    opts.offline = true;
    session = std::make_unique<app::GameSession>(opts, false);
    session->store().set_int("FirstTime", 1);
    eng::Engine& e = session->engine();
    e.device().screen_width = window->width();
    e.device().screen_height = window->height();
    renderer = backend::Renderer::create(window->gles(), err);
    if (renderer) ui = backend::UiRenderer::create(window->gles(), err);
    if (!renderer || !ui) {
      std::fprintf(stderr, "ui_draw_bench: %s\n", err.c_str());
      return;
    }
    ok = true;
  }
  ~Rig() {
    ui.reset();
    renderer.reset();
    session.reset();
    window.reset();
    std::error_code ec;
    fs::remove_all(data, ec);
  }

  void frame(bool with_ui, double dt = 1.0 / 60) {
    eng::Engine& e = session->engine();
    e.frame(dt);
    renderer->draw(e.scene(), window->drawable_width(), window->drawable_height());
    if (with_ui) ui->draw(e, window->drawable_width(), window->drawable_height());
    glFinish();
    window->swap();
    window->poll();
  }

  // Puts the game in one of the benchmarked states (cases in a row reuse it).
  bool enter(const std::string& want) {
    if (!ok) return false;
    if (state == want) return true;
    eng::Engine& e = session->engine();
    if (!e.load_scene(want == "Levels" ? 0 : 1).empty()) return false;
    frame(true, 0);
    // Level 1 past the count-down, as it is mostly seen.
    for (int i = 0; i < (want == "Levels" ? 30 : 260); ++i) frame(false);
    if (UIManager* m = UIManager::Instance()) {
      if (want == "Pause") m->Pause_Btn();
      if (want == "Levels") m->Show_Level_SelMenu();
    }
    for (int i = 0; i < 5; ++i) frame(true);
    state = want;
    return true;
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void report(benchmark::State& st, const backend::UiStats& s) {
  st.counters["quads"] = s.quads;
  st.counters["draw_calls"] = s.draw_calls;
}

void UiPass(benchmark::State& st, const char* what) {
  Rig& r = rig();
  if (!r.enter(what)) {
    st.SkipWithError("the game could not be set up");
    return;
  }
  eng::Engine& e = r.session->engine();
  const int w = r.window->drawable_width(), h = r.window->drawable_height();
  std::vector<double> wall, cpu;
  for (auto _ : st) {
    e.frame(1.0 / 60);
    r.renderer->draw(e.scene(), w, h);
    glFinish();
    double t0 = bench::wall_seconds(), c0 = bench::thread_cpu_seconds();
    r.ui->draw(e, w, h);
    double c1 = bench::thread_cpu_seconds();
    glFinish();
    double t1 = bench::wall_seconds();
    st.SetIterationTime(t1 - t0);
    wall.push_back(t1 - t0);
    cpu.push_back(c1 - c0);
    r.window->swap();
    r.window->poll();
  }
  st.counters["median_ms"] = bench::median(wall) * 1e3;
  st.counters["cpu_median_ms"] = bench::median(cpu) * 1e3;
  report(st, r.ui->stats());
}

void FramePair(benchmark::State& st, const char* what) {
  Rig& r = rig();
  if (!r.enter(what)) {
    st.SkipWithError("the game could not be set up");
    return;
  }
  std::vector<double> off, on;
  bool ui = false;
  for (auto _ : st) {
    double t0 = bench::wall_seconds();
    r.frame(ui);
    (ui ? on : off).push_back(bench::wall_seconds() - t0);
    ui = !ui;
  }
  st.counters["frame_ms_ui_off"] = bench::median(off) * 1e3;
  st.counters["frame_ms_ui_on"] = bench::median(on) * 1e3;
  report(st, r.ui->stats());
}

void FirstFrame(benchmark::State& st) {
  Rig& r = rig();
  if (!r.enter("Hud")) {
    st.SkipWithError("the game could not be set up");
    return;
  }
  eng::Engine& e = r.session->engine();
  const int w = r.window->drawable_width(), h = r.window->drawable_height();
  double create = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::string err;
    double t0 = bench::wall_seconds();
    auto fresh = backend::UiRenderer::create(r.window->gles(), err);
    glFinish();
    create += bench::wall_seconds() - t0;
    r.renderer->draw(e.scene(), w, h);
    glFinish();
    st.ResumeTiming();
    fresh->draw(e, w, h);
    glFinish();
    st.PauseTiming();
    st.counters["painted"] = fresh->stats().painted;
    st.counters["labels"] = fresh->stats().labels;
    fresh.reset();
    r.window->swap();
    r.window->poll();
    st.ResumeTiming();
  }
  st.counters["create_ms"] = create * 1e3 / static_cast<double>(st.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(UiPass, Hud, "Hud")->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK_CAPTURE(UiPass, Pause, "Pause")->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK_CAPTURE(UiPass, Levels, "Levels")->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK_CAPTURE(FramePair, Hud, "Hud")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(FramePair, Pause, "Pause")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(FramePair, Levels, "Levels")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(FirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) {
    std::puts("ui_draw_bench: no DISPLAY; run it under xvfb-run -s \"-screen 0 720x1280x24\"");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
#endif
