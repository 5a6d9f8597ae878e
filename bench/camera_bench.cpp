// The finish view's choice: on the last course (played to its finish by its scripted solution
// and left until the runner has come to rest), the camera's look at the course around the
// dancing runner (every place of its ring, the sight lines and the glide there), as it runs
// once at the finish and again whenever the view it keeps is cut off.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "app/script.h"
#include "app/script_driver.h"
#include "bench_util.h"
#include "core/keys.h"
#include "runner/camera_script.h"
#include "screens/ui_manager.h"

namespace fs = std::filesystem;

namespace {

void BM_ChooseFinishView(benchmark::State& state) {
  auto s = bench::game_session(11);
  s->store().set_int(keys::FirstTime, 1);
  eng::Engine& e = s->engine();
  if (!e.load_scene(12).empty()) std::exit(1);
  const std::string file =
      (fs::path(HOPRUSH_SOURCE_ASSETS).parent_path() / "tests" / "scenarios" / "level12_solution.txt").string();
  std::vector<app::ScriptLine> lines;
  app::ScriptError err;
  if (!app::parse_script(file, lines, err)) std::exit(1);
  app::ScriptDriver script(file, lines);
  if (!script.attach(e, err)) std::exit(1);
  double t = 0;
  for (; t < 120 && !(UIManager::Instance() && UIManager::Instance()->completed_once()); t += 1.0 / 60) {
    script.run_due(e, t);
    e.frame(1.0 / 60);
  }
  for (int i = 0; i < 180; ++i) e.frame(1.0 / 60);  // at rest, dancing, the view chosen
  CameraScript* cam = CameraScript::Instance();
  eng::GameObject* runner = e.scene()->find_with_tag("Player");
  if (!cam || !runner) std::exit(1);
  for (auto _ : state) {
    auto v = cam->choose_finish_view(runner->position(), {1, 0, 0}, cam->object().position(), -1);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ChooseFinishView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
