// Cost of one durable preference write (and of opening a store), with per-write percentiles:
// a write lands on the frame that triggered it, so the tail matters more than the mean.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/preference_store.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "hr_store_bench.XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Times each call of `op(i)` and reports p50/p99/p99.9/max in microseconds next to the mean.
template <typename Op>
void timed_loop(benchmark::State& state, Op&& op) {
  std::vector<double> us;
  us.reserve(1 << 16);
  int64_t i = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    op(i++);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["p999_us"] = at(0.999);
  state.counters["max_us"] = us.back();
}

// One set_int on the SQLite store; `range(0)` keys are cycled through.
void BM_SqliteSetInt(benchmark::State& state) {
  ScratchDir dir;
  if (!dir.ok()) return state.SkipWithError("no scratch directory");
  auto store = eng::open_sqlite_store(dir.file("prefs.db"));
  std::vector<std::string> keys;
  for (int64_t k = 0; k < state.range(0); ++k) keys.push_back(fmt::format("stat.{}", k));
  timed_loop(state, [&](int64_t i) {
    store->set_int(keys[static_cast<size_t>(i) % keys.size()], static_cast<int32_t>(i));
  });
}
BENCHMARK(BM_SqliteSetInt)->Arg(1)->Arg(64)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

// One set_string of a short text on the SQLite store.
void BM_SqliteSetString(benchmark::State& state) {
  ScratchDir dir;
  if (!dir.ok()) return state.SkipWithError("no scratch directory");
  auto store = eng::open_sqlite_store(dir.file("prefs.db"));
  timed_loop(state, [&](int64_t i) {
    store->set_string("player.name", fmt::format("runner-{}", i % 100));
  });
}
BENCHMARK(BM_SqliteSetString)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

// Reads are served from memory; this is the number the game pays every frame it asks.
void BM_SqliteGetInt(benchmark::State& state) {
  ScratchDir dir;
  if (!dir.ok()) return state.SkipWithError("no scratch directory");
  auto store = eng::open_sqlite_store(dir.file("prefs.db"));
  store->set_int("best", 10);
  const std::string key = "best";
  for (auto _ : state) benchmark::DoNotOptimize(store->get_int(key));
}
BENCHMARK(BM_SqliteGetInt);

// Opening (check + load) and closing a store holding `range(0)` values, as a game session does.
void BM_SqliteOpen(benchmark::State& state) {
  ScratchDir dir;
  if (!dir.ok()) return state.SkipWithError("no scratch directory");
  const std::string path = dir.file("prefs.db");
  {
    auto store = eng::open_sqlite_store(path);
    for (int64_t k = 0; k < state.range(0); ++k) store->set_int(fmt::format("stat.{}", k), 1);
  }
  timed_loop(state, [&](int64_t) { benchmark::DoNotOptimize(eng::open_sqlite_store(path)); });
}
BENCHMARK(BM_SqliteOpen)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
