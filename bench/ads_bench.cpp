// The ad manager's costs: its per-frame work (the five request flags read from the store's
// in-memory copy of the saved values; the real SQLite store, so a read that reached the disk
// would show), and one rewarded video's round trip headless (offer, show, Finished, reward
// saved) in the thread's CPU time, the simulated delays left out by moving the networks'
// clock on instead of waiting for it.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "ads/ads_caller_manager.h"
#include "app/game_session.h"
#include "bench_util.h"
#include "core/keys.h"
#include "platform/scene/engine.h"
#include "screens/ui_manager.h"

namespace {

namespace fs = std::filesystem;

struct OnlineLevel {
  std::string dir;
  std::unique_ptr<app::GameSession> session;
  AdsCallerManager* ads = nullptr;

  OnlineLevel() {
    spdlog::set_level(spdlog::level::warn);  // the handlers' lines would drown the figures
    std::string tmpl = (fs::temp_directory_path() / "hr_ads_bench.XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : "";
    app::CommonOptions o;
    o.seed = 3;
    o.force_online = true;
    o.ads = "finish";
    o.data_dir = dir;
    session = std::make_unique<app::GameSession>(o, eng::open_sqlite_store(dir + "/prefs.sqlite3"));
    auto& e = session->engine();
    e.prefs().set_int(keys::FirstTime, 1);
    e.load_scene(1);
    for (int f = 0; f < 90; ++f) e.frame(f == 0 ? 0.0 : 1.0 / 60.0);  // every load done
    ads = AdsCallerManager::Instance();
  }
  ~OnlineLevel() {
    session.reset();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

void BM_ManagerFrame(benchmark::State& state) {
  OnlineLevel level;
  if (!level.ads) {
    state.SkipWithError("no ad manager");
    return;
  }
  for (auto _ : state) level.ads->on_frame();  // the time per iteration is the time per frame
}
BENCHMARK(BM_ManagerFrame)->MeasureProcessCPUTime()->Unit(benchmark::kNanosecond);

void BM_RewardedRoundTrip(benchmark::State& state) {
  OnlineLevel level;
  auto& engine = level.session->engine();
  auto& sim = engine.ad_simulation();
  auto* ui = UIManager::Instance();
  if (!level.ads || !ui) {
    state.SkipWithError("no ad manager or hub");
    return;
  }
  double t = engine.time().unscaled_time();
  std::vector<double> cpu_us;
  int paid_ok = 0;
  for (auto _ : state) {
    const int cash = engine.prefs().get_int(keys::Cash, 0);
    const double c0 = bench::thread_cpu_seconds();
    ui->Get_Reward_Coins_And_Crystals_OnVideo();  // the offer: the video goes on screen
    t += sim.config().video_seconds;              // ...and plays to its end
    sim.set_now(t);
    sim.deliver(t);  // Finished: the reward is paid and saved
    const double c1 = bench::thread_cpu_seconds();
    cpu_us.push_back(1e6 * (c1 - c0));
    paid_ok += engine.prefs().get_int(keys::Cash, 0) == cash + 20;
    state.SetIterationTime(c1 - c0);
    t += sim.config().load_delay + 0.01;  // the next video of the placement loads
    sim.set_now(t);
    sim.deliver(t);
  }
  state.counters["cpu_us_p50"] = bench::percentile(cpu_us, 0.5);
  state.counters["cpu_us_p99"] = bench::percentile(cpu_us, 0.99);
  state.counters["paid_every_time"] = paid_ok == static_cast<int>(cpu_us.size()) ? 1 : 0;
}
BENCHMARK(BM_RewardedRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
