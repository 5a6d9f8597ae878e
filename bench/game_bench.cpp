// The headless game on the first course: loading, whole frames with the run in progress, and
// the same bodies in a bare Bullet world for comparison.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>

#include "app/game_session.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "platform/physics/physics.h"
#include "runner/player_mover.h"

namespace {

std::unique_ptr<app::GameSession> make_session() {
  app::CommonOptions o;
  o.assets_dir = HOPRUSH_SOURCE_ASSETS;
  o.seed = 1;
  o.offline = true;
  auto s = std::make_unique<app::GameSession>(o, eng::make_memory_store());
  s->store().set_int(keys::FirstTime, 1);
  return s;
}

void BM_LoadScene1(benchmark::State& state) {
  auto s = make_session();
  auto file = *s->engine().assets().scene_file(1);
  std::vector<eng::LoadError> errors;
  s->engine().build_scene(file, 1, errors);  // warm the file cache as a second load would
  for (auto _ : state) {
    errors.clear();
    auto scene = s->engine().build_scene(file, 1, errors);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_LoadScene1)->Unit(benchmark::kMillisecond);

void BM_LoadScene1Cold(benchmark::State& state) {
  // A fresh engine each time: files parsed and templates checked anew, as at start-up.
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make_session();
    state.ResumeTiming();
    auto errors = s->engine().load_scene(1);
    benchmark::DoNotOptimize(errors);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadScene1Cold)->Unit(benchmark::kMillisecond);

// The frame that switches from one level scene to the next, with the request in it (the build
// of the next scene happens at the request): what the player could see as a hitch.
void BM_SwitchLevelFrame(benchmark::State& state) {
  auto s = make_session();
  eng::Engine& e = s->engine();
  e.load_scene(1);
  for (int f = 0; f < 60; ++f) e.frame(f ? 1.0 / 60 : 0);
  int next = 2;
  for (auto _ : state) {
    e.load_scene_background(next);
    e.frame(1.0 / 60);  // the current scene's last frame and the switch
    state.PauseTiming();
    for (int f = 0; f < 30; ++f) e.frame(1.0 / 60);
    next = next == 2 ? 1 : 2;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchLevelFrame)->Unit(benchmark::kMillisecond);

// A player's 30 s on scene 1: the count-down, three leaps, two hops from the flags, the finish.
// The presses of the course's scripted solution (tests/scenarios/level1_solution.txt): leaps
// at 4.2, 9.8 and 15.5 s, the hop over the sliding bar at 6.1 s and the run again at 7.0 s.
constexpr int kPlayFrames = 30 * 60;
void press_if_due(int frame) {
  auto* m = PlayerMover::Instance();
  if (!m) return;
  if (frame == 252 || frame == 420 || frame == 588 || frame == 930) m->Button_Down();
  if (frame == 366) m->Jump_Btn();
}

// Records the runner's pose and velocity at every physics step, for the bare world's replay.
struct StepRecorder : eng::Component {
  std::vector<std::pair<eng::Vec3, eng::Vec3>>* out = nullptr;
  void on_physics_step() override {
    if (auto* b = object().get_component<eng::RigidBody>()) out->push_back({object().position(), b->velocity()});
  }
};

// Whole game frames (hooks, physics steps, contacts, scheduled operations) for the 30 s play.
void BM_GamePlaysScene1(benchmark::State& state) {
  uint64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make_session();
    eng::Engine& e = s->engine();
    e.load_scene(1);
    state.ResumeTiming();
    for (int f = 0; f < kPlayFrames; ++f) {
      press_if_due(f);
      e.frame(f ? 1.0 / 60 : 0);
    }
    frames += kPlayFrames;
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["sim_s_per_s"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  state.counters["us_per_sim_s"] = benchmark::Counter(static_cast<double>(frames) / 60.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GamePlaysScene1)->Unit(benchmark::kMillisecond);

// The same bodies as scene 1 in a bare Bullet world: static boxes (solid, and triggers without
// contact response) and the runner's capsule, its pose and velocity replayed from the game at
// every 0.02 s step, so the world sees the same contacts.
void BM_BareBulletScene1(benchmark::State& state) {
  auto s = make_session();
  eng::Engine& e = s->engine();
  e.load_scene(1);
  std::vector<std::pair<eng::Vec3, eng::Vec3>> track;
  e.registry().add<StepRecorder>("StepRecorder");
  eng::GameObject* runner = e.scene()->find_with_tag("Player");
  auto* rec = static_cast<StepRecorder*>(runner->add_component(std::make_unique<StepRecorder>()));
  rec->out = &track;
  for (int f = 0; f < kPlayFrames; ++f) {
    press_if_due(f);
    e.frame(f ? 1.0 / 60 : 0);
  }
  eng::Scene& scene = *e.scene();

  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  btDefaultCollisionConfiguration config(info);
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity({0, -9.81f, 0});
  world.setForceUpdateAllAabbs(false);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (auto& o : scene.objects()) {
    if (o->get_component<eng::RigidBody>()) continue;
    for (auto& c : o->components()) {
      auto* box = dynamic_cast<eng::BoxCollider*>(c.get());
      if (!box) continue;
      eng::Vec3 p = o->position() + box->center;
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(box->size.x / 2, box->size.y / 2, box->size.z / 2)));
      auto co = std::make_unique<btCollisionObject>();
      co->setCollisionShape(shapes.back().get());
      co->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                            (box->isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
      world.addCollisionObject(co.get());
      objects.push_back(std::move(co));
    }
  }
  auto capsule = std::make_unique<btCapsuleShape>(0.3f, 1.2f);
  auto compound = std::make_unique<btCompoundShape>();
  compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.9f, 0)), capsule.get());
  btVector3 inertia;
  compound->calculateLocalInertia(1, inertia);
  btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, compound.get(), inertia);
  btRigidBody body(ci);
  body.setAngularFactor(0);
  body.forceActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&body);

  size_t i = 0;
  for (auto _ : state) {
    const auto& [p, v] = track[i];
    body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    body.setLinearVelocity(btVector3(v.x, v.y, v.z));
    world.stepSimulation(0.02f, 0);
    if (++i == track.size()) i = 0;
  }
  state.counters["sim_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.02, benchmark::Counter::kIsRate);
  state.counters["us_per_sim_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.02,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["steps_replayed"] = static_cast<double>(track.size());
  world.removeRigidBody(&body);
  for (auto& o : objects) world.removeCollisionObject(o.get());
}
BENCHMARK(BM_BareBulletScene1);

}  // namespace

BENCHMARK_MAIN();
