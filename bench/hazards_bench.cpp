// A stress course for the hazards: 60 hurdles of every type (tweens, spins, kinematic bodies)
// and 40 zombies shown and running through them, the runner standing by. Whole game frames
// (hooks, tweens, clips, physics steps, contacts) against a bare Bullet world holding the
// same bodies, replayed step by step from poses recorded in the game, with no game around it.
// Counters: simulated seconds per wall second, and the longest single frame. Each runs on the
// course as it is and with four times its bodies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "app/game_session.h"
#include "bare_world.h"
#include "bench_util.h"
#include "core/game_manager.h"
#include "hazards/zombie_point.h"
#include "platform/physics/physics.h"
#include "platform/physics/shapes.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int kHurdles = 60;
constexpr int kGroups = 4, kPerGroup = 10;  // 40 zombies
constexpr double kResetEvery = 20.0;         // seconds between a group's reset and re-showing
constexpr int kFramesPerSecond = 60;

// One hurdle of type `i % 10`, from the course's templates.
json hurdle(int i) {
  const float x = 10.0f + 6.0f * i;  // the runner stands at x = 0
  json h;
  json a = {{"type", "Animation1"}};
  switch (i % 10) {
    case 0:
      h = {{"template", "hurdle_slider"}, {"position", {x, 0, -2.3}}};
      a.update({{"hurdleType", "h1"}, {"coardinate", "z"}, {"moveToZ", 2.3}, {"moveSpeed", 1.6}, {"delay", 0.1 * i}});
      break;
    case 1:
      h = {{"template", "hurdle_sweeper"}, {"position", {x, 0, 1.9}}, {"rotation", {0, 275, 0}}};
      a.update({{"hurdleType", "h2"}, {"coardinate", "y"}, {"rotateToAngle", 85}, {"rotTime", 6}});
      break;
    case 2:
      h = {{"template", "hurdle_sweeper"}, {"position", {x, 0, 1.9}}, {"rotation", {0, 10.0 * i, 0}}};
      a.update({{"hurdleType", "h3"}, {"roSpeed", 50}});
      break;
    case 3:
      h = {{"template", "hurdle_hammer"}, {"position", {x, 4.3, 0}}, {"rotation", {-50, 0, 0}}};
      a.update({{"hurdleType", "h4"}, {"coardinate", "x"}, {"timeOPend", 2.5}, {"movCallAfter", 0.05 * i}});
      break;
    case 4:
      h = {{"template", "hurdle_windmill"}, {"position", {x, 3, 0}}};
      a.update({{"hurdleType", "h5"}, {"roSpeed", 40}});
      break;
    case 5:
      h = {{"template", "hurdle_sweeper"}, {"position", {x, 0, 1.9}}};
      a.update({{"hurdleType", "h6"}});
      break;
    case 6:
      h = {{"template", "hurdle_windmill"}, {"position", {x, 3, 0}}};
      a.update({{"hurdleType", "h7"}, {"roSpeed", 35}});
      break;
    case 7:
      h = {{"template", "hurdle_sweeper"}, {"position", {x, 0, 1.9}}, {"rotation", {0, 275, 0}}};
      a.update({{"hurdleType", "h8"}, {"coardinate", "y"}, {"rotateToAngle", 85}, {"rotTime", 4}, {"delay", 0.5},
                {"movCallAfter", 1}});
      break;
    case 8:
      h = {{"template", "hurdle_windmill"}, {"position", {x, 3, 0}}};
      a.update({{"hurdleType", "h9"}, {"roSpeed", 45}, {"movCallAfter", 2}});
      break;
    default:
      h = {{"template", "hurdle_block"}, {"position", {x, 0, 2.6}}};
      break;
  }
  h["name"] = "Hurdle" + std::to_string(i);
  h["components"] = json::array({a});
  return h;
}

// Assets of the game plus the stress course as scene 1, in a folder of its own.
class StressAssets {
 public:
  // `scale` copies of the course's bodies: scale x 60 hurdles along a longer run, scale x 4
  // zombie groups.
  explicit StressAssets(int scale = 1) {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("hoprush-hazards-bench-" + std::to_string(rd()));
    fs::create_directories(root_);
    for (const char* dir : {"templates", "clips", "sounds"})
      fs::copy(fs::path(HOPRUSH_SOURCE_ASSETS) / dir, root_ / dir, fs::copy_options::recursive);
    fs::create_directories(root_ / "scenes");
    json hurdles = json::array();
    for (int i = 0; i < kHurdles * scale; ++i) hurdles.push_back(hurdle(i));
    json objects = json::array();
    objects.push_back({{"name", "Floor"},
                       {"tag", "Floor"},
                       {"position", {800, -0.5, 0}},
                       {"components",
                        {{{"type", "BoxCollider"}, {"size", {2000, 1, 12}}},
                         {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2000, 0.3, 12}}, {"center", {0, 0.55, 0}}}}}});
    objects.push_back({{"name", "Hurdles"}, {"id", "hurdles"}, {"children", hurdles}});
    for (int g = 0; g < kGroups * scale; ++g) {
      json zombies = json::array();
      for (int k = 0; k < kPerGroup; ++k)
        zombies.push_back({{"template", "zombie"},
                           {"name", "Zombie" + std::to_string(k)},
                           {"position", {-0.9 * k, 0.2, -1.35 + 0.3 * k}},
                           {"rotation", {0, 90, 0}}});
      objects.push_back({{"name", "Zombies" + std::to_string(g)},
                         {"position", {30.0 + 80 * g, -0.2, 0}},
                         {"components",
                          {{{"type", "ZombiePoint"}},
                           {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {0.2, 0.2, 0.2}}, {"center", {0, 6, 0}}}}},
                         {"children", zombies}});
    }
    objects.push_back({{"name", "Mark"}, {"id", "mark"}, {"position", {1900, 0, 0}}});
    objects.push_back({{"name", "PlayerRoot"},
                       {"position", {-2.75, 0, 0}},
                       {"components", {{{"type", "PlayerMover"}, {"targets", json::array()}, {"hurdles", "hurdles"}}}},
                       {"children", {{{"template", "runner"}, {"position", {2.75, 0, 0}}}}}});
    std::ofstream(root_ / "scenes" / "01-stress.json") << json{{"scene", "stress"}, {"objects", objects}}.dump(1);
  }
  ~StressAssets() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

std::unique_ptr<app::GameSession> stress_session(const StressAssets& assets) {
  app::CommonOptions o;
  o.assets_dir = assets.root();
  o.seed = 3;
  o.offline = true;
  auto s = std::make_unique<app::GameSession>(o, eng::make_memory_store());
  auto errors = s->engine().load_scene(1);
  if (!errors.empty()) throw std::runtime_error("stress course: " + errors.front().text());
  GameManager::gameStart = false;  // zombies run but never attack: the load stays the same
  return s;
}

// Every zombie goes back to its place in the scene file and is shown again (a new speed), as
// a restart and a re-entry do, so that the zombies keep running through the hurdles.
class ZombieCycle {
 public:
  explicit ZombieCycle(eng::Scene& scene) {
    for (auto& o : scene.objects())
      if (o->get_component<ZombiePoint>()) {
        groups_.emplace_back();
        for (auto* z : o->children()) groups_.back().push_back({z->ref(), z->local_position()});
      }
  }
  // Before frame `frame`: each group comes back in its own turn, a quarter of the period
  // after the one before, so that the groups run their clips out of step, as groups met one
  // after another on a course do.
  void tick(uint64_t frame) {
    const uint64_t period = static_cast<uint64_t>(kResetEvery * kFramesPerSecond);
    for (size_t g = 0; g < groups_.size(); ++g) {
      const uint64_t offset = period * g / groups_.size();
      if (frame < offset || (frame - offset) % period != 0 || frame == 0) continue;
      for (auto& [z, at] : groups_[g]) {
        z->set_active(false);
        z->set_local_position(at);
        z->set_active(true);
      }
    }
  }

 private:
  std::vector<std::vector<std::pair<eng::ObjectRef, eng::Vec3>>> groups_;
};

// One simulated second of the game; keeps the longest frame (wall and thread CPU time).
struct FrameStats {
  double longest_wall = 0, longest_cpu = 0;
};
void play_second(eng::Engine& e, ZombieCycle& cycle, uint64_t& frame, FrameStats* stats = nullptr) {
  for (int f = 0; f < kFramesPerSecond; ++f, ++frame) {
    cycle.tick(frame);
    if (!stats) {
      e.frame(1.0 / kFramesPerSecond);
      continue;
    }
    const double c0 = bench::thread_cpu_seconds(), w0 = bench::wall_seconds();
    e.frame(1.0 / kFramesPerSecond);
    stats->longest_wall = std::max(stats->longest_wall, bench::wall_seconds() - w0);
    stats->longest_cpu = std::max(stats->longest_cpu, bench::thread_cpu_seconds() - c0);
  }
}

// The stress course ready to play: loaded, first frames and clip loading out of the way,
// and played one whole reset period, so that every group has come back once on its own.
struct StressGame {
  explicit StressGame(const StressAssets& assets)
      : session(stress_session(assets)), e(session->engine()), cycle(*e.scene()) {
    e.frame(0);
    for (int sec = 0; sec <= static_cast<int>(kResetEvery); ++sec) play_second(e, cycle, frame);
  }
  std::unique_ptr<app::GameSession> session;
  eng::Engine& e;
  ZombieCycle cycle;
  uint64_t frame = 0;
};

void BM_HazardsGame(benchmark::State& state) {
  StressAssets assets(static_cast<int>(state.range(0)));
  StressGame g(assets);
  FrameStats stats;
  for (auto _ : state) play_second(g.e, g.cycle, g.frame, &stats);
  state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["max_frame_us"] = stats.longest_wall * 1e6;
  state.counters["max_frame_cpu_us"] = stats.longest_cpu * 1e6;
  state.counters["bullet_objects"] = static_cast<double>(g.e.scene()->physics().body_count());
}
// The course as it is (1) and with four times its bodies (4).
BENCHMARK(BM_HazardsGame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The bare world of the stress course, recorded from 60 s of a run of the game.
std::unique_ptr<bench::BareWorld> record_bare(const StressAssets& assets) {
  StressGame g(assets);
  auto bare = std::make_unique<bench::BareWorld>(*g.e.scene());
  for (int sec = 0; sec < 60; ++sec) play_second(g.e, g.cycle, g.frame);
  bare->stop_recording();
  return bare;
}

void BM_HazardsBareBullet(benchmark::State& state) {
  StressAssets assets(static_cast<int>(state.range(0)));
  auto bare = record_bare(assets);
  for (auto _ : state) bare->second();
  state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bullet_objects"] = static_cast<double>(bare->objects());
  state.counters["steps_replayed"] = static_cast<double>(bare->steps());
  state.counters["bullet_step_ms_per_sim_s"] = 1e3 * bare->step_cpu_seconds() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HazardsBareBullet)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The two side by side: a simulated second of the game, then one of the bare world, in
// turns, so that both see the same machine at the same moments. The time per iteration is
// the pair's; the counters give each side and their ratio (in thread CPU time, so another
// process holding the core does not count for either).
void BM_HazardsGameBesideBareBullet(benchmark::State& state) {
  StressAssets assets(static_cast<int>(state.range(0)));
  StressGame g(assets);
  auto bare = record_bare(assets);
  bench::SideBySide times;
  const double bare_step0 = bare->step_cpu_seconds();
  for (auto _ : state) {
    // No clock read per frame here (BM_HazardsGame has the longest frame): the two sides are
    // timed alike, a clock read before and after each simulated second.
    const double t0 = bench::thread_cpu_seconds();
    play_second(g.e, g.cycle, g.frame);
    const double t1 = bench::thread_cpu_seconds();
    bare->second();
    const double t2 = bench::thread_cpu_seconds();
    times.game_s += t1 - t0;
    times.bare_s += t2 - t1;
    times.bare_step_s = bare->step_cpu_seconds() - bare_step0;
  }
  times.report(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HazardsGameBesideBareBullet)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(6.0);

}  // namespace

BENCHMARK_MAIN();
