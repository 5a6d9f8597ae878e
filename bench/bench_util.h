// What the bench programs share: clocks (the thread's own CPU time, wall time), percentiles,
// and the counters of a game-beside-bare-world comparison.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace bench {

// CPU time of the calling thread: its own work, without the time another process held the core.
inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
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

// The game and a bare Bullet world with the same bodies, timed in turns in thread CPU time.
struct SideBySide {
  double game_s = 0, bare_s = 0;
  // Reports both per simulated second, their ratio and the game's simulated seconds per second.
  void report(benchmark::State& state, double simulated_seconds) const {
    state.counters["game_ms_per_sim_s"] = 1e3 * game_s / simulated_seconds;
    state.counters["bare_ms_per_sim_s"] = 1e3 * bare_s / simulated_seconds;
    state.counters["game_over_bare"] = game_s / bare_s;
    state.counters["game_sim_s_per_s"] = simulated_seconds / game_s;
  }
};

}  // namespace bench
