// The campaign's figures: the longest course (by its scripted solution) loaded and played
// through headless with that solution, in-process: the load, simulated seconds per second of
// thread CPU time and the slowest frames of game logic; and the whole level check (every
// course's solution under 20 seeds and three timings, and the naive player) as CI runs it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "../tests/support/level_runs.h"
#include "app/game_session.h"
#include "app/script_driver.h"
#include "bench_util.h"
#include "core/keys.h"
#include "runner/player_mover.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScenarios = fs::path(HOPRUSH_SOURCE_ASSETS).parent_path() / "tests" / "scenarios";

std::unique_ptr<app::GameSession> make_session() { return bench::game_session(3); }

// The level whose scripted solution runs longest.
struct Longest {
  int level = 1;
  double seconds = 0;
};
Longest longest_level() {
  Longest best;
  for (int n = 1; n <= 12; ++n) {
    fs::path f = kScenarios / ("level" + std::to_string(n) + "_solution.txt");
    if (!fs::exists(f)) continue;
    auto lines = levelruns::read_script(f);
    if (!lines.empty() && lines.back().t > best.seconds) best = {n, lines.back().t};
  }
  return best;
}

std::vector<app::ScriptLine> solution_lines(int level) {
  std::vector<app::ScriptLine> lines;
  app::ScriptError err;
  std::string file = (kScenarios / ("level" + std::to_string(level) + "_solution.txt")).string();
  if (!app::parse_script(file, lines, err)) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    std::exit(1);
  }
  return lines;
}

void BM_LoadLongestLevel(benchmark::State& state) {
  const Longest l = longest_level();
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make_session();  // a fresh engine: files parsed and templates checked anew
    state.ResumeTiming();
    auto errors = s->engine().load_scene(l.level);
    benchmark::DoNotOptimize(errors);
    state.PauseTiming();
    if (!errors.empty()) state.SkipWithError(errors.front().text().c_str());
    s.reset();
    state.ResumeTiming();
  }
  state.SetLabel("level " + std::to_string(l.level));
}
BENCHMARK(BM_LoadLongestLevel)->Unit(benchmark::kMillisecond);

// Plays the longest level with its solution, frame by frame as a headless run does; each
// frame's game logic (input, hooks, physics, contacts, timers) timed in thread CPU time.
void BM_PlayLongestLevel(benchmark::State& state) {
  const Longest l = longest_level();
  const auto lines = solution_lines(l.level);
  std::vector<double> frame_ms;
  double cpu = 0, simulated = 0;
  bool finished = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make_session();
    eng::Engine& e = s->engine();
    e.load_scene(l.level);
    app::ScriptDriver driver("solution", lines);
    app::ScriptError err;
    if (!driver.attach(e, err)) {
      state.SkipWithError(err.text().c_str());
      return;
    }
    state.ResumeTiming();
    const int frames = static_cast<int>(l.seconds * 60);
    for (int f = 0; f < frames; ++f) {
      const double t0 = bench::thread_cpu_seconds();
      if (driver.run_due(e, f / 60.0) == app::ScriptDriver::Status::Error) break;
      e.frame(f ? 1.0 / 60 : 0);
      const double dt = bench::thread_cpu_seconds() - t0;
      cpu += dt;
      frame_ms.push_back(1e3 * dt);
    }
    simulated += frames / 60.0;
    state.PauseTiming();
    finished = finished && s->store().get_int(keys::CompletedLeves, 0) == 1;
    s.reset();
    state.ResumeTiming();
  }
  state.counters["sim_s_per_cpu_s"] = simulated / cpu;
  state.counters["frame_ms_p50"] = bench::percentile(frame_ms, 0.5);
  state.counters["frame_ms_p99"] = bench::percentile(frame_ms, 0.99);
  state.counters["frame_ms_max"] = bench::percentile(frame_ms, 1.0);
  state.counters["finished"] = finished ? 1 : 0;
  state.SetLabel("level " + std::to_string(l.level) + ", " + std::to_string(static_cast<int>(l.seconds)) + " s");
}
BENCHMARK(BM_PlayLongestLevel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole level check of CI (processes of the headless program, four at a time), wall time.
void BM_WholeLevelCheck(benchmark::State& state) {
  const std::string bin = HOPRUSH_BINARY_PATH;
  const fs::path work = fs::temp_directory_path() / ("hoprush-levelbench-" + std::to_string(getpid()));
  levelruns::make_base_data(bin, work / "base");
  std::vector<levelruns::Job> jobs;
  for (int n = 1; n <= 12; ++n) {
    fs::path f = kScenarios / ("level" + std::to_string(n) + "_solution.txt");
    if (!fs::exists(f)) continue;
    auto lines = levelruns::read_script(f);
    for (double shift : {-0.05, 0.0, 0.05}) {
      fs::path sf = work / ("l" + std::to_string(n) + "_" + std::to_string(static_cast<int>(shift * 100)) + ".txt");
      levelruns::write_script(lines, shift, sf);
      for (unsigned s = 1; s <= 20; ++s) jobs.push_back({n, s, sf, 0});
    }
    if (n >= 3) {
      fs::path nf = work / ("naive" + std::to_string(n) + ".txt");
      levelruns::write_script(levelruns::naive_script(150), 0, nf);
      for (unsigned s = 101; s <= 105; ++s) jobs.push_back({n, s, nf, 0});
    }
  }
  size_t failed = 0;
  for (auto _ : state) {
    auto out = levelruns::run_all(bin, work / "base", work, jobs, static_cast<unsigned>(state.range(0)));
    failed = 0;
    for (auto& o : out) failed += o.status != 0;
  }
  state.counters["runs"] = static_cast<double>(jobs.size());
  state.counters["failed_runs"] = static_cast<double>(failed);
  fs::remove_all(work);
}
BENCHMARK(BM_WholeLevelCheck)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
