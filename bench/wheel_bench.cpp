// The lucky wheel's costs: one headless frame of the main menu with the wheel screen open
// during a spin (the turn, the 2D trigger step over every segment, the detector, the energy
// display and the layout), and writing and reading the saved fill time as locale text.
// Run pinned to one core: taskset -c 3 build/wheel_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_util.h"
#include "app/game_session.h"
#include "core/keys.h"
#include "platform/device/clock.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"
#include "screens/ui_manager.h"
#include "spinner/spinner.h"

namespace {

class WheelScreen {
 public:
  WheelScreen() {
    session_ = bench::game_session(5);
    if (!engine().load_scene(0).empty()) {
      session_.reset();
      return;
    }
    engine().frame(0);
    UIManager::Instance()->Show_LuckySpinner();
    engine().frame(1.0 / 60);
  }
  bool ok() const { return session_ && Spinner::Instance(); }
  eng::Engine& engine() { return session_->engine(); }
  // A spin running; a new one (on a watched video) once the last has stopped and rested.
  void keep_spinning() {
    Spinner* s = Spinner::Instance();
    if (s->spinning()) return;
    s->MakeEnable();
    s->Video_Watched();
    s->Spin_This();
  }

 private:
  std::unique_ptr<app::GameSession> session_;
};

void BM_WheelFrameDuringASpin(benchmark::State& state) {
  WheelScreen w;
  if (!w.ok()) return state.SkipWithError("menu scene or wheel not loaded");
  for (auto _ : state) {
    w.keep_spinning();
    w.engine().frame(1.0 / 60);
  }
}
BENCHMARK(BM_WheelFrameDuringASpin);

const eng::DateTime kWhen{2026, 12, 24, 13, 30, 5, 0.25};

void BM_WriteFillTime(benchmark::State& state, const char* locale) {
  eng::LocaleTimeText text(locale);
  if (!text.error().empty()) return state.SkipWithError(text.error().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(text.format(kWhen));
}
BENCHMARK_CAPTURE(BM_WriteFillTime, C, "C");
BENCHMARK_CAPTURE(BM_WriteFillTime, en_US, "en_US.UTF-8");
BENCHMARK_CAPTURE(BM_WriteFillTime, de_DE, "de_DE.UTF-8");

void BM_ReadFillTime(benchmark::State& state, const char* locale) {
  eng::LocaleTimeText text(locale);
  if (!text.error().empty()) return state.SkipWithError(text.error().c_str());
  const std::string saved = text.format(kWhen);
  for (auto _ : state) benchmark::DoNotOptimize(text.parse(saved, kWhen));
}
BENCHMARK_CAPTURE(BM_ReadFillTime, C, "C");
BENCHMARK_CAPTURE(BM_ReadFillTime, en_US, "en_US.UTF-8");
BENCHMARK_CAPTURE(BM_ReadFillTime, de_DE, "de_DE.UTF-8");

}  // namespace

BENCHMARK_MAIN();
