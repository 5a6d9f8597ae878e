// The headless game on the first course: loading, whole frames with the run in progress, and
// the same bodies in a bare Bullet world for comparison.
#include <benchmark/benchmark.h>
#include <memory>

#include "app/game_session.h"
#include "bare_world.h"
#include "bench_util.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "platform/physics/physics.h"
#include "runner/player_mover.h"

namespace {

std::unique_ptr<app::GameSession> make_session() { return bench::game_session(1); }

void BM_LoadScene1(benchmark::State& state) {
  auto s = make_session();
  auto file = *s->engine().assets().scene_file(1);
  std::vector<eng::LoadError> errors;
  s->engine().build_scene(file, 1, errors);  // warm the file cache as a second load would
  for (auto _ : state) {
    errors.clear();
    auto scene = s->engine().build_scene(file, 1, errors);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_LoadScene1)->Unit(benchmark::kMillisecond);

void BM_LoadScene1Cold(benchmark::State& state) {
  // A fresh engine each time: files parsed and templates checked anew, as at start-up.
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make_session();
    state.ResumeTiming();
    auto errors = s->engine().load_scene(1);
    benchmark::DoNotOptimize(errors);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadScene1Cold)->Unit(benchmark::kMillisecond);

// The frame that switches from one level scene to the next, with the request in it (the build
// of the next scene happens at the request): what the player could see as a hitch.
void BM_SwitchLevelFrame(benchmark::State& state) {
  auto s = make_session();
  eng::Engine& e = s->engine();
  e.load_scene(1);
  for (int f = 0; f < 60; ++f) e.frame(f ? 1.0 / 60 : 0);
  int next = 2;
  for (auto _ : state) {
    e.load_scene_background(next);
    e.frame(1.0 / 60);  // the current scene's last frame and the switch
    state.PauseTiming();
    for (int f = 0; f < 30; ++f) e.frame(1.0 / 60);
    next = next == 2 ? 1 : 2;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchLevelFrame)->Unit(benchmark::kMillisecond);

// A player's 30 s on scene 1: the count-down, three leaps, two hops from the flags, the finish.
// The presses of the course's scripted solution (tests/scenarios/level1_solution.txt): leaps
// at 4.2, 9.8 and 15.5 s, the hop over the sliding bar at 6.1 s and the run again at 7.0 s.
constexpr int kPlayFrames = 30 * 60;
void play_scene1(eng::Engine& e) {
  for (int f = 0; f < kPlayFrames; ++f) {
    if (auto* m = PlayerMover::Instance()) {
      if (f == 252 || f == 420 || f == 588 || f == 930) m->Button_Down();
      if (f == 366) m->Jump_Btn();
    }
    e.frame(f ? 1.0 / 60 : 0);
  }
}

// Whole game frames (hooks, physics steps, contacts, scheduled operations) for the 30 s play.
void BM_GamePlaysScene1(benchmark::State& state) {
  uint64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make_session();
    eng::Engine& e = s->engine();
    e.load_scene(1);
    state.ResumeTiming();
    play_scene1(e);
    frames += kPlayFrames;
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["sim_s_per_s"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  state.counters["us_per_sim_s"] = benchmark::Counter(static_cast<double>(frames) / 60.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GamePlaysScene1)->Unit(benchmark::kMillisecond);

// The bare world of scene 1, recorded from the 30 s play: every body of the course (the
// runner, the hurdles, the zombies once their group shows them, the markers and triggers).
std::unique_ptr<bench::BareWorld> record_scene1() {
  auto s = make_session();
  eng::Engine& e = s->engine();
  e.load_scene(1);
  auto bare = std::make_unique<bench::BareWorld>(*e.scene());
  play_scene1(e);
  bare->stop_recording();
  return bare;
}

void BM_BareBulletScene1(benchmark::State& state) {
  auto bare = record_scene1();
  for (auto _ : state) bare->second();
  state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["steps_replayed"] = static_cast<double>(bare->steps());
  state.counters["bullet_step_ms_per_sim_s"] = 1e3 * bare->step_cpu_seconds() / static_cast<double>(state.iterations());
  state.counters["bullet_objects"] = static_cast<double>(bare->objects());
}
BENCHMARK(BM_BareBulletScene1)->Unit(benchmark::kMillisecond);

// The 30 s play and 30 s of the bare world in turns, in thread CPU time, with their ratio.
void BM_GameBesideBareScene1(benchmark::State& state) {
  auto bare = record_scene1();
  bench::SideBySide times;
  const double bare_step0 = bare->step_cpu_seconds();
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make_session();
    eng::Engine& e = s->engine();
    e.load_scene(1);
    state.ResumeTiming();
    const double t0 = bench::thread_cpu_seconds();
    play_scene1(e);
    const double t1 = bench::thread_cpu_seconds();
    for (int sec = 0; sec < kPlayFrames / 60; ++sec) bare->second();
    const double t2 = bench::thread_cpu_seconds();
    times.game_s += t1 - t0;
    times.bare_s += t2 - t1;
    times.bare_step_s = bare->step_cpu_seconds() - bare_step0;
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  times.report(state, static_cast<double>(state.iterations()) * kPlayFrames / 60.0);
}
BENCHMARK(BM_GameBesideBareScene1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
