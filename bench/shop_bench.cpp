// The shop's costs on the real assets: opening the shop from the main menu (the press, the
// scene's build, the frame that switches to it and the shop's first frame), the frames after
// the build alone, and a switch between the shop's two tabs (both shops rebuilt from the
// store). Budgets: the frames of the opening under 20 ms, a tab switch under 1 ms.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <memory>

#include "bench_util.h"
#include "app/game_session.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"
#include "screens/ui_manager.h"

namespace {

class Game {
 public:
  Game() {
    session_ = bench::game_session(1);
    spdlog::set_level(spdlog::level::warn);
  }
  eng::Engine& engine() { return session_->engine(); }
  bool load(int index) {
    auto errors = engine().load_scene(index);
    for (auto& e : errors) spdlog::error("{}", e.text());
    if (!errors.empty()) return false;
    engine().frame(0);
    return true;
  }
  // Frames of 1/60 s until scene `index` is active and has had one frame.
  void frames_until(int index) {
    for (int i = 0; i < 10 && engine().active_build_index() != index; ++i) engine().frame(1.0 / 60);
    engine().frame(1.0 / 60);
  }

 private:
  std::unique_ptr<app::GameSession> session_;
};

void BM_OpenShopFromTheMenu(benchmark::State& state) {
  Game g;
  for (auto _ : state) {
    state.PauseTiming();
    if (!g.load(0)) return state.SkipWithError("the menu does not load");
    state.ResumeTiming();
    UIManager::Instance()->Dummy_Play(13);  // the shop button
    g.frames_until(13);
    if (g.engine().active_build_index() != 13) return state.SkipWithError("the shop did not open");
  }
}
BENCHMARK(BM_OpenShopFromTheMenu)->Unit(benchmark::kMillisecond);

// Once the shop's scene is built: the frame that switches to it and the shop's first frame.
void BM_OpenShopFramesOnceLoaded(benchmark::State& state) {
  Game g;
  for (auto _ : state) {
    state.PauseTiming();
    if (!g.load(0)) return state.SkipWithError("the menu does not load");
    UIManager::Instance()->Dummy_Play(13);
    state.ResumeTiming();
    g.frames_until(13);
    if (g.engine().active_build_index() != 13) return state.SkipWithError("the shop did not open");
  }
}
BENCHMARK(BM_OpenShopFramesOnceLoaded)->Unit(benchmark::kMillisecond);

void BM_TabSwitch(benchmark::State& state) {
  Game g;
  if (!g.load(13)) return state.SkipWithError("the shop does not load");
  UIManager* ui = UIManager::Instance();
  bool colours = false;
  for (auto _ : state) {
    colours = !colours;
    if (colours) ui->Show_Texture_Menu();
    else ui->Show_Animttion_Menu();
  }
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
