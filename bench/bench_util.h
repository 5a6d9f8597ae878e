// What the bench programs share: a game on the real assets, clocks (the thread's own CPU time,
// wall time), percentiles, and the counters of a game-beside-bare-world comparison.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "app/game_session.h"
#include "core/keys.h"
#include "platform/store/preference_store.h"

namespace bench {

// A game on the source tree's assets with its store in memory, offline, the first-play
// tutorial already seen, every draw from `seed`.
inline std::unique_ptr<app::GameSession> game_session(uint64_t seed) {
  app::CommonOptions o;
  o.assets_dir = HOPRUSH_SOURCE_ASSETS;
  o.seed = seed;
  o.offline = true;
  auto s = std::make_unique<app::GameSession>(o, eng::make_memory_store());
  s->store().set_int(keys::FirstTime, 1);
  return s;
}

// CPU time of the calling thread: its own work, without the time another process held the core.
inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// What a pair of thread_cpu_seconds() reads costs, to take off a span timed with them (the
// least of a few batches: the machine is shared).
inline double clock_pair_seconds() {
  double best = 1;
  for (int batch = 0; batch < 5; ++batch) {
    constexpr int kPairs = 2000;
    const double t0 = thread_cpu_seconds();
    double sink = 0;
    for (int i = 0; i < kPairs; ++i) {
      const double a = thread_cpu_seconds();
      sink += thread_cpu_seconds() - a;
    }
    const double per = (thread_cpu_seconds() - t0) / kPairs;
    if (sink >= 0) best = std::min(best, per);
  }
  return best;
}

inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The value at fraction `p` (0 … 1) of the sorted samples, the nearest rank; 0 when empty.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double last = static_cast<double>(v.size() - 1);
  return v[static_cast<size_t>(std::min(last, p * last + 0.5))];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// The game and a bare Bullet world with the same bodies, timed in turns in thread CPU time:
// `bare_s` is the bare side's whole turn (replay included), `bare_step_s` Bullet's steps in it.
struct SideBySide {
  double game_s = 0, bare_s = 0, bare_step_s = 0;
  // Reports each per simulated second, the game over Bullet's step alone (the figure to
  // judge by) and over the whole bare turn, and the game's simulated seconds per second.
  void report(benchmark::State& state, double simulated_seconds) const {
    state.counters["game_ms_per_sim_s"] = 1e3 * game_s / simulated_seconds;
    state.counters["bare_ms_per_sim_s"] = 1e3 * bare_s / simulated_seconds;
    state.counters["bullet_step_ms_per_sim_s"] = 1e3 * bare_step_s / simulated_seconds;
    state.counters["game_over_bullet_step"] = game_s / bare_step_s;
    state.counters["game_over_bare_with_replay"] = game_s / bare_s;
    state.counters["game_sim_s_per_s"] = simulated_seconds / game_s;
  }
};

}  // namespace bench
