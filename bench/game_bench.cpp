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

// Frames of scene 1 with the runner running: held down, hopping from target to target.
void BM_HeadlessFrames(benchmark::State& state) {
  auto s = make_session();
  eng::Engine& e = s->engine();
  e.load_scene(1);
  for (int f = 0; f < 4 * 60 + 30; ++f) e.frame(f ? 1.0 / 60 : 0);
  uint64_t frames = 0;
  for (auto _ : state) {
    // Keep the runner moving: press again whenever it stands.
    if (auto* m = PlayerMover::Instance(); m && !m->movePlayer && (frames % 30) == 0) {
      GameManager::gameStart = true;
      m->Button_Down();
    }
    e.frame(1.0 / 60);
    ++frames;
  }
  state.counters["sim_s_per_s"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessFrames);

// The same bodies as scene 1 in a bare Bullet world: static boxes (solid and trigger) and a
// dynamic capsule, one 0.02 s step per iteration.
void BM_BareBulletScene1(benchmark::State& state) {
  auto s = make_session();
  s->engine().load_scene(1);
  eng::Scene& scene = *s->engine().scene();
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity({0, -9.81f, 0});
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  btRigidBody* runner = nullptr;
  for (auto& o : scene.objects()) {
    for (auto& c : o->components()) {
      auto* box = dynamic_cast<eng::BoxCollider*>(c.get());
      if (!box) continue;
      eng::Vec3 p = o->position() + box->center;
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(box->size.x / 2, box->size.y / 2, box->size.z / 2)));
      auto co = std::make_unique<btCollisionObject>();
      co->setCollisionShape(shapes.back().get());
      co->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      if (box->isTrigger) co->setCollisionFlags(co->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      world.addCollisionObject(co.get());
      objects.push_back(std::move(co));
    }
    if (o->get_component<eng::RigidBody>()) {
      shapes.push_back(std::make_unique<btCapsuleShape>(0.3f, 1.2f));
      btVector3 inertia;
      shapes.back()->calculateLocalInertia(1, inertia);
      eng::Vec3 p = o->position();
      auto* ms = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y + 0.9f, p.z)));
      btRigidBody::btRigidBodyConstructionInfo ci(1, ms, shapes.back().get(), inertia);
      auto body = std::make_unique<btRigidBody>(ci);
      body->setAngularFactor(0);
      body->setActivationState(DISABLE_DEACTIVATION);
      runner = body.get();
      world.addRigidBody(body.get());
      objects.push_back(std::move(body));
    }
  }
  uint64_t steps = 0;
  for (auto _ : state) {
    // Move the runner along as the game does, then step.
    btTransform t = runner->getWorldTransform();
    t.setOrigin(t.getOrigin() + btVector3(0.06f, 0, 0));
    if (t.getOrigin().x() > 60) t.setOrigin(btVector3(0, 1, 0));
    runner->setWorldTransform(t);
    world.stepSimulation(0.02f, 0);
    ++steps;
  }
  state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(steps) * 0.02, benchmark::Counter::kIsRate);
  for (auto& o : objects) {
    if (auto* b = btRigidBody::upcast(o.get())) {
      delete b->getMotionState();
      world.removeRigidBody(b);
    } else {
      world.removeCollisionObject(o.get());
    }
  }
}
BENCHMARK(BM_BareBulletScene1);

}  // namespace

BENCHMARK_MAIN();
