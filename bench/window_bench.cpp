// The window's numbers, under a display (Xvfb with Mesa's software GL in CI):
//  - frames per second of level 1 at 540×960 with the runner holding the run (no vsync),
//  - CPU time of one frame of game logic (engine.frame), median and 99th percentile,
//  - time from process start to the first frame shown, over several starts of the game.
// Usage: window_bench [FRAMES] [STARTS] [WxH]   (defaults 600, 5 and 540x960); pin it with
// taskset and set LP_NUM_THREADS to the cores given, for Mesa's software GL
#include <cstdio>

#ifndef HOPRUSH_HAS_WINDOW
int main() {
  std::puts("window_bench: this build has no window backend");
  return 0;
}
#else
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_line.h"
#include "app/game_session.h"
#include "bench_util.h"
#include "backend/renderer.h"
#include "backend/window.h"

namespace fs = std::filesystem;

namespace {

fs::path temp_dir(const char* what) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / (std::string("hoprush-bench-") + what + "-" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

int frame_rate(int frames, int width, int height) {
  fs::path data = temp_dir("fps");
  backend::WindowConfig cfg;
  cfg.width = width;
  cfg.height = height;
  cfg.vsync = false;  // measure what the machine can do, not the display's rate
  std::string err;
  bool no_display = false;
  auto window = backend::Window::open(cfg, err, no_display);
  if (!window) {
    std::fprintf(stderr, "window_bench: %s\n", err.c_str());
    return 2;
  }
  app::CommonOptions opts;
  opts.data_dir = data.string();
  opts.assets_dir = HOPRUSH_SOURCE_ASSETS;
  opts.seed = 1;
  opts.offline = true;
  int status = 0;
  {
    app::GameSession session(opts, false);
    eng::Engine& engine = session.engine();
    session.store().set_int("FirstTime", 1);
    auto renderer = backend::Renderer::create(window->gles(), err);
    if (!renderer) {
      std::fprintf(stderr, "window_bench: %s\n", err.c_str());
      return 1;
    }
    if (!engine.load_scene(1).empty()) {
      std::fprintf(stderr, "window_bench: scene 1 does not load\n");
      return 1;
    }
    const double dt = 1.0 / 60.0;
    auto one = [&](bool first, std::vector<double>* logic, std::vector<double>* whole) {
      double w0 = bench::wall_seconds(), c0 = bench::thread_cpu_seconds();
      engine.frame(first ? 0.0 : dt);
      double c1 = bench::thread_cpu_seconds();
      renderer->draw(engine.scene(), window->drawable_width(), window->drawable_height());
      window->swap();
      window->poll();
      if (logic) logic->push_back(c1 - c0);
      if (whole) whole->push_back(bench::wall_seconds() - w0);
    };
    // Past the count-down (game time runs at 60 frames a second whatever the real rate),
    // then the runner is held running for the measured frames.
    int warm = static_cast<int>(4.3 / dt);
    for (int f = 0; f < warm; ++f) one(f == 0, nullptr, nullptr);
    engine.input().push_pointer({eng::PointerEvent::Down, 270, 600});
    std::vector<double> logic, whole;
    double t0 = bench::wall_seconds();
    int draws = 0, tris = 0;
    for (int f = 0; f < frames; ++f) {
      one(false, &logic, &whole);
      draws = std::max(draws, renderer->stats().draws);
      tris = std::max(tris, renderer->stats().triangles);
    }
    double total = bench::wall_seconds() - t0;
    std::printf("renderer        %s\n", window->gl_description().c_str());
    std::printf("scene 1         %d draws, %d triangles a frame at most, %dx%d pixels\n", draws, tris,
                window->drawable_width(), window->drawable_height());
    std::printf("frame rate      %.1f frames/s over %d frames (frame p50 %.2f ms, p99 %.2f ms)\n",
                frames / total, frames, bench::percentile(whole, 0.5) * 1e3, bench::percentile(whole, 0.99) * 1e3);
    std::printf("game logic      engine.frame CPU p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                bench::percentile(logic, 0.5) * 1e3, bench::percentile(logic, 0.99) * 1e3, bench::percentile(logic, 1.0) * 1e3);
  }
  std::error_code ec;
  fs::remove_all(data, ec);
  return status;
}

// Starts the real game `starts` times with a script that quits after the first frames and
// reads the start-up time it logs.
int start_up(int starts) {
#ifdef HOPRUSH_BINARY_PATH
  fs::path game = HOPRUSH_BINARY_PATH;
#else
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  fs::path game = fs::path(self).parent_path() / "hoprush";
#endif
  if (!fs::exists(game)) {
    std::fprintf(stderr, "window_bench: %s not found (build the hoprush target)\n", game.c_str());
    return 1;
  }
  fs::path dir = temp_dir("start");
  std::ofstream(dir / "quit.txt") << "0.2 quit\n";
  std::vector<double> shown, total;
  for (int i = 0; i < starts; ++i) {
    fs::path data = dir / ("data" + std::to_string(i));
    std::string cmd = "'" + game.string() + "' play --scene 1 --data-dir '" + data.string() + "' --assets '" +
                      HOPRUSH_SOURCE_ASSETS + "' --script '" + (dir / "quit.txt").string() + "' >/dev/null 2>&1";
    double t0 = bench::wall_seconds();
    int rc = std::system(cmd.c_str());
    total.push_back(bench::wall_seconds() - t0);
    if (rc != 0) {
      std::fprintf(stderr, "window_bench: the game exited with %d\n", rc);
      return 1;
    }
    std::ifstream log(data / "hoprush.log");
    std::string line;
    double ms = -1;
    const std::string key = "first frame shown ";
    while (std::getline(log, line)) {
      size_t at = line.find(key);
      if (at != std::string::npos) ms = std::atof(line.c_str() + at + key.size());
    }
    if (ms < 0) {
      std::fprintf(stderr, "window_bench: no start-up time in %s\n", (data / "hoprush.log").c_str());
      return 1;
    }
    shown.push_back(ms);
  }
  std::printf("start-up        first frame shown p50 %.0f ms, max %.0f ms after process start (%d starts; "
              "whole run to quit p50 %.0f ms)\n",
              bench::percentile(shown, 0.5), bench::percentile(shown, 1.0), starts, bench::percentile(total, 0.5) * 1e3);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) {
    std::puts("window_bench: no DISPLAY; run it under xvfb-run -s \"-screen 0 720x1280x24\"");
    return 0;
  }
  int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  int w = 540, h = 960;
  if (argc > 3) {
    try {
      std::tie(w, h) = app::size_option(argv[3]);
    } catch (const app::BadInput& e) {
      std::fprintf(stderr, "window_bench: %s\n", e.what());
      return 2;
    }
  }
  if (int rc = frame_rate(frames, w, h)) return rc;
  return start_up(starts);
}
#endif
