// The store's cost to a frame: a frame's commit on the main thread (the disk sync runs on the
// store's worker), with percentiles since the tail is what a player feels, alone and while another
// process keeps the disk busy with syncs; a backup (taken off the frame); reads; opening.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
template <typename Op, typename Gap = void (*)()>
void timed_loop(benchmark::State& state, Op&& op, Gap gap = [] {}) {
  std::vector<double> us;
  us.reserve(1 << 16);
  int64_t i = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    op(i++);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    gap();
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

// Another process writing and syncing a file beside the store without a pause, as a busy phone
// (an update, a camera) does; stops with the benchmark.
class DiskHammer {
 public:
  explicit DiskHammer(const std::string& file) {
    pid_ = fork();
    if (pid_ != 0) return;
    // Another program: on any core, not on the one the benchmark is pinned to.
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int c = 0; c < CPU_SETSIZE; ++c) CPU_SET(c, &all);
    sched_setaffinity(0, sizeof all, &all);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> block(256 * 1024, 'x');
    for (uint64_t i = 0;; ++i) {
      block[i % block.size()] = static_cast<char>(i);
      if (::pwrite(fd, block.data(), block.size(), static_cast<off_t>((i % 64) * block.size())) < 0) _exit(1);
      ::fdatasync(fd);
    }
  }
  ~DiskHammer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// One frame's commit (end_frame) after a frame's writes: the three keys of a level's pay, or the
// ad manager's one flag; `range(0)` 1 runs it beside the disk hammer. The frames come every
// millisecond (a game writes far less often), so the worker's syncs overlap many commits.
void BM_FrameCommit(benchmark::State& state) {
  ScratchDir dir;
  if (!dir.ok()) return state.SkipWithError("no scratch directory");
  std::unique_ptr<DiskHammer> hammer;
  if (state.range(0)) hammer = std::make_unique<DiskHammer>(dir.file("hammer.bin"));
  auto store = eng::open_sqlite_store(dir.file("prefs.db"));
  for (int k = 0; k < 200; ++k) store->set_int(fmt::format("stat.{}", k), k);
  store->flush();
  timed_loop(state, [&](int64_t i) {
    if (i % 2 == 0) {
      store->set_int("QuillbarDiamond", static_cast<int32_t>(i));
      store->set_int("Cash", static_cast<int32_t>(i * 10));
      store->set_int("CompletedLeves", static_cast<int32_t>(i % 13));
    } else {
      store->set_int("LoadAdCallDB", 0);
    }
    store->end_frame();
  }, [] { usleep(1000); });
}
BENCHMARK(BM_FrameCommit)->Arg(0)->Arg(1)->ArgName("hammer")->MinTime(5.0)->Unit(benchmark::kMicrosecond);

// The same frames with nothing written (end_frame returns at once): the tail of this one is
// the machine's own (the scheduler, other programs), the floor the two above stand on.
void BM_FrameWithoutWrites(benchmark::State& state) {
  ScratchDir dir;
  if (!dir.ok()) return state.SkipWithError("no scratch directory");
  auto store = eng::open_sqlite_store(dir.file("prefs.db"));
  timed_loop(state, [&](int64_t) { store->end_frame(); }, [] { usleep(1000); });
}
BENCHMARK(BM_FrameWithoutWrites)->MinTime(5.0)->Unit(benchmark::kMicrosecond);

// 30 microseconds of arithmetic (about a commit's median) between the same pauses: how often the
// machine itself takes the core away for that long.
void BM_Spin30us(benchmark::State& state) {
  timed_loop(state, [&](int64_t) {
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
    while (std::chrono::steady_clock::now() < end) {
    }
  }, [] { usleep(1000); });
}
BENCHMARK(BM_Spin30us)->MinTime(5.0)->Unit(benchmark::kMicrosecond);

// One backup of a store of 200 values, as the worker takes it (off the frame).
void BM_Backup(benchmark::State& state) {
  ScratchDir dir;
  if (!dir.ok()) return state.SkipWithError("no scratch directory");
  std::unique_ptr<DiskHammer> hammer;
  if (state.range(0)) hammer = std::make_unique<DiskHammer>(dir.file("hammer.bin"));
  const std::string path = dir.file("prefs.db");
  auto store = eng::open_sqlite_store(path);
  for (int k = 0; k < 200; ++k) store->set_int(fmt::format("stat.{}", k), k);
  store->set_string("LastEnergyFillTime", "12/24/2026 2:10:00 AM");
  store->flush();
  std::string why;
  timed_loop(state, [&](int64_t) {
    if (!eng::backup_store(path, 3, &why)) state.SkipWithError(why.c_str());
  });
}
BENCHMARK(BM_Backup)->Arg(0)->Arg(1)->ArgName("hammer")->MinTime(2.0)->Unit(benchmark::kMicrosecond);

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
