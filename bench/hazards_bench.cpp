// A stress course for the hazards: 60 hurdles of every type (tweens, spins, kinematic bodies)
// and 40 zombies shown and running through them, the runner standing by. Whole game frames
// (hooks, tweens, clips, physics steps, contacts) against a bare Bullet world holding the
// same bodies, replayed step by step from poses recorded in the game, with no game around it.
// Counters: simulated seconds per wall second, and the longest single frame.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "app/game_session.h"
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
  StressAssets() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("hoprush-hazards-bench-" + std::to_string(rd()));
    fs::create_directories(root_);
    for (const char* dir : {"templates", "clips", "sounds"})
      fs::copy(fs::path(HOPRUSH_SOURCE_ASSETS) / dir, root_ / dir, fs::copy_options::recursive);
    fs::create_directories(root_ / "scenes");
    json hurdles = json::array();
    for (int i = 0; i < kHurdles; ++i) hurdles.push_back(hurdle(i));
    json objects = json::array();
    objects.push_back({{"name", "Floor"},
                       {"tag", "Floor"},
                       {"position", {800, -0.5, 0}},
                       {"components",
                        {{{"type", "BoxCollider"}, {"size", {2000, 1, 12}}},
                         {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2000, 0.3, 12}}, {"center", {0, 0.55, 0}}}}}});
    objects.push_back({{"name", "Hurdles"}, {"id", "hurdles"}, {"children", hurdles}});
    for (int g = 0; g < kGroups; ++g) {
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

// Thread CPU time: a frame's own work, without the time another process held the core.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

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
    const double c0 = thread_seconds();
    auto t0 = std::chrono::steady_clock::now();
    e.frame(1.0 / kFramesPerSecond);
    stats->longest_wall = std::max(stats->longest_wall,
                                   std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    stats->longest_cpu = std::max(stats->longest_cpu, thread_seconds() - c0);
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
  StressAssets assets;
  StressGame g(assets);
  FrameStats stats;
  for (auto _ : state) play_second(g.e, g.cycle, g.frame, &stats);
  state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["max_frame_us"] = stats.longest_wall * 1e6;
  state.counters["max_frame_cpu_us"] = stats.longest_cpu * 1e6;
  state.counters["bullet_objects"] = static_cast<double>(g.e.scene()->physics().body_count());
}
BENCHMARK(BM_HazardsGame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Records the pose of its object at every physics step.
struct PoseRecorder : eng::Component {
  std::vector<std::pair<eng::Vec3, eng::Quat>>* out = nullptr;
  void on_physics_step() override { out->push_back({object().position(), object().rotation()}); }
};

// Bullet's side of the game's collision groups (see platform/physics), so the same pairs meet.
enum Group : int { kStatic = 1, kKinematic = 2, kDynamic = 4, kStaticTrigger = 8, kBodyTrigger = 16 };
int mask_of(int g) {
  switch (g) {
    case kStatic: return kDynamic | kBodyTrigger;
    case kKinematic: return kDynamic | kStaticTrigger | kBodyTrigger;
    case kDynamic: return kStatic | kKinematic | kDynamic | kStaticTrigger | kBodyTrigger;
    case kStaticTrigger: return kKinematic | kDynamic | kBodyTrigger;
    default: return kStatic | kKinematic | kDynamic | kStaticTrigger | kBodyTrigger;
  }
}

// A bare Bullet world holding the stress course's bodies, built from the same collider
// values as the game builds them (one shape where the game has one, a compound where it has
// several or an offset), replaying 60 s of poses recorded from a run of the game.
class BareWorld {
 public:
  explicit BareWorld(const StressAssets& assets)
      : config_(pool_info()), dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity({0, -9.81f, 0});
    world_.setForceUpdateAllAabbs(false);
    auto s = stress_session(assets);
    eng::Engine& e = s->engine();
    e.registry().add<PoseRecorder>("PoseRecorder");
    eng::Scene& scene = *e.scene();
    movers_.reserve(scene.objects().size());
    for (auto& up : scene.objects()) add(*up);
    // The game's own run, recorded: 60 s, three zombie cycles.
    ZombieCycle cycle(scene);
    uint64_t frame = 0;
    e.frame(0);
    for (int sec = 0; sec < 60; ++sec) play_second(e, cycle, frame);
    steps_ = movers_.empty() ? 0 : movers_.front().track.size();
    for (auto& m : movers_) steps_ = std::min(steps_, m.track.size());
  }
  ~BareWorld() {
    for (auto& o : objects_) world_.removeCollisionObject(o.get());
  }
  // One simulated second: 50 steps of recorded poses.
  void second() {
    for (int k = 0; k < 50; ++k) {
      for (auto& m : movers_) {
        const auto& [p, q] = m.track[at_];
        btTransform t = eng::to_bt(p, q);
        for (size_t n = 0; n < m.parts.size(); ++n) m.parts[n]->setWorldTransform(t * m.offsets[n]);
      }
      if (runner_) runner_->setInterpolationWorldTransform(runner_->getWorldTransform());
      world_.stepSimulation(0.02f, 0);
      if (++at_ == steps_) at_ = 0;
    }
  }
  size_t objects() const { return static_cast<size_t>(world_.getNumCollisionObjects()); }
  size_t steps() const { return steps_; }

 private:
  static btDefaultCollisionConstructionInfo pool_info() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
  }
  struct Mover {
    std::vector<btCollisionObject*> parts;  // main body first, then triggers
    std::vector<btTransform> offsets;
    std::vector<std::pair<eng::Vec3, eng::Quat>> track;
  };

  void add(eng::GameObject& o) {
    auto* rb = o.get_component<eng::RigidBody>();
    std::vector<eng::Collider*> cols;
    for (auto& c : o.components())
      if (auto* col = dynamic_cast<eng::Collider*>(c.get())) cols.push_back(col);
    if (!rb && cols.empty()) return;
    const bool dynamic = rb && !rb->isKinematic;
    const btTransform pose = eng::to_bt(o.position(), o.rotation());
    std::vector<eng::BuiltShape> solids;
    std::vector<std::pair<btCollisionShape*, btTransform>> triggers;
    for (auto* c : cols) {
      eng::BuiltShape b = eng::make_shape(*c, o.lossy_scale());
      if (c->isTrigger) {
        triggers.push_back({b.shape.get(), btTransform(btQuaternion::getIdentity(), b.offset)});
        shapes_.push_back(std::move(b.shape));
      } else {
        solids.push_back(std::move(b));
      }
    }
    btCollisionShape* shape = nullptr;
    if (solids.size() == 1 && solids[0].offset.isZero()) {
      shape = solids[0].shape.get();
      shapes_.push_back(std::move(solids[0].shape));
    } else if (!solids.empty()) {
      auto comp = std::make_unique<btCompoundShape>(true, static_cast<int>(solids.size()));
      for (auto& b : solids) {
        comp->addChildShape(btTransform(btQuaternion::getIdentity(), b.offset), b.shape.get());
        shapes_.push_back(std::move(b.shape));
      }
      shape = comp.get();
      shapes_.push_back(std::move(comp));
    } else if (rb) {
      shapes_.push_back(std::make_unique<btEmptyShape>());
      shape = shapes_.back().get();
    }
    Mover m;
    if (shape) {
      btCollisionObject* main = nullptr;
      int group = solids.empty() ? 0 : !rb ? kStatic : dynamic ? kDynamic : kKinematic;
      if (rb) {
        btVector3 inertia(0, 0, 0);
        if (dynamic && !solids.empty()) shape->calculateLocalInertia(rb->mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(dynamic ? rb->mass : 0, nullptr, shape, inertia);
        ci.m_startWorldTransform = pose;
        auto body = std::make_unique<btRigidBody>(ci);
        if (!dynamic) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->forceActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(body.get(), group, group ? mask_of(group) : 0);
        main = body.get();
        if (dynamic) {
          body->setAngularFactor(0);
          runner_ = body.get();
        }
        objects_.push_back(std::move(body));
      } else {
        auto co = std::make_unique<btCollisionObject>();
        co->setCollisionShape(shape);
        co->setWorldTransform(pose);
        co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        world_.addCollisionObject(co.get(), group, mask_of(group));
        co->forceActivationState(ISLAND_SLEEPING);
        main = co.get();
        objects_.push_back(std::move(co));
      }
      m.parts.push_back(main);
      m.offsets.push_back(btTransform::getIdentity());
    }
    for (auto& [tshape, off] : triggers) {
      auto co = std::make_unique<btCollisionObject>();
      co->setCollisionShape(tshape);
      co->setWorldTransform(pose * off);
      co->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                            (rb ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
      int group = rb ? kBodyTrigger : kStaticTrigger;
      world_.addCollisionObject(co.get(), group, mask_of(group));
      co->forceActivationState(rb ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
      m.parts.push_back(co.get());
      m.offsets.push_back(off);
      objects_.push_back(std::move(co));
    }
    if (!rb) return;  // static: placed once
    movers_.push_back(std::move(m));
    auto* rec = static_cast<PoseRecorder*>(o.add_component(std::make_unique<PoseRecorder>()));
    rec->out = &movers_.back().track;
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
  std::vector<Mover> movers_;
  btRigidBody* runner_ = nullptr;
  size_t steps_ = 0, at_ = 0;
};

void BM_HazardsBareBullet(benchmark::State& state) {
  StressAssets assets;
  BareWorld bare(assets);
  for (auto _ : state) bare.second();
  state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bullet_objects"] = static_cast<double>(bare.objects());
  state.counters["steps_replayed"] = static_cast<double>(bare.steps());
}
BENCHMARK(BM_HazardsBareBullet)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The two side by side: a simulated second of the game, then one of the bare world, in
// turns, so that both see the same machine at the same moments. The time per iteration is
// the pair's; the counters give each side and their ratio (in thread CPU time, so another
// process holding the core does not count for either).
void BM_HazardsGameBesideBareBullet(benchmark::State& state) {
  StressAssets assets;
  StressGame g(assets);
  BareWorld bare(assets);
  FrameStats stats;
  double game_s = 0, bare_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    play_second(g.e, g.cycle, g.frame, &stats);
    const double t1 = thread_seconds();
    bare.second();
    const double t2 = thread_seconds();
    game_s += t1 - t0;
    bare_s += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["game_ms_per_sim_s"] = 1e3 * game_s / n;
  state.counters["bare_ms_per_sim_s"] = 1e3 * bare_s / n;
  state.counters["game_over_bare"] = game_s / bare_s;
  state.counters["game_sim_s_per_s"] = n / game_s;
  state.counters["max_frame_cpu_us"] = stats.longest_cpu * 1e6;
  state.counters["max_frame_us"] = stats.longest_wall * 1e6;
}
BENCHMARK(BM_HazardsGameBesideBareBullet)->Unit(benchmark::kMillisecond)->MinTime(6.0);

}  // namespace

BENCHMARK_MAIN();
