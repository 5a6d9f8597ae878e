// One physics step of a track-like scene: N static boxes (floor tiles in segments), a
// dynamic capsule resting on them and K kinematic boxes moved every step. Once on a bare
// Bullet world, once through PhysicsWorld with game objects, so the cost of the transform
// sync and the contact bookkeeping shows as the difference. Both worlds use the same pool
// sizes, AABB and pair-finding policy; the bare one has no contact walk at all.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"

namespace {

constexpr float kDt = 0.02f;
constexpr int kPerSegment = 50;

// Tile i of n: a square grid of unit boxes whose tops are at y = 0.
btVector3 tile_pos(int i, int n) {
  // Smallest square side that holds n tiles, so the last row may be partly filled: for n = 1000
  // the root is 31.6, side is 32, and row 31 holds just 8 tiles.
  int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
  return {static_cast<float>(i % side) - side * 0.5f, -0.5f, static_cast<float>(i / side) - side * 0.5f};
}

// Kinematic box j at step t: circles over the tiles at capsule height.
btVector3 mover_pos(int j, int t) {
  // Each step turns a box by 0.05 rad, so a full circle takes about 126 steps; neighbours in j are
  // 0.7 rad apart.
  float a = 0.05f * t + 0.7f * j;
  // Seven radii from 2.0 to 3.8, which keeps the circles over even the smallest grid (100 tiles,
  // 10 by 10) and clear of the capsule near the centre. Box j = 9 gets 2.0 + 0.3 * 2 = 2.6.
  float r = 2.0f + 0.3f * (j % 7);
  return {r * std::cos(a), 1.0f, r * std::sin(a)};
}

class BareWorld {
 public:
  BareWorld(int n, int k) {
    btDefaultCollisionConstructionInfo info;
    // The configuration allocates its pools in its constructor, so both sizes must be set before
    // it is built.
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    broadphase_->m_deferedcollide = true;  // as the game's world finds its pairs
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                        config_.get());
    world_->setGravity({0, -9.81f, 0});
    // Bullet then refreshes the AABBs of active bodies only, so sleeping floor tiles cost nothing
    // here.
    world_->setForceUpdateAllAabbs(false);
    box_ = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    box_->setMargin(0.01f);
    // The 1.0 is the cylinder part alone: with two caps of radius 0.5 the capsule is 2 high, so a
    // centre at y = 1 puts its foot on the tile tops.
    capsule_ = std::make_unique<btCapsuleShape>(0.5f, 1.0f);
    for (int i = 0; i < n; ++i) add(0, box_.get(), tile_pos(i, n), 0);
    btVector3 inertia;
    capsule_->calculateLocalInertia(1, inertia);
    btRigidBody* c = add(1, capsule_.get(), {0.25f, 1.0f, 0.25f}, 0, inertia);
    // No rotation, so the capsule stays upright like the runner with freezeRotation in
    // EngineWorld.
    c->setAngularFactor(0);
    // A capsule at rest would otherwise fall asleep, and later steps would measure less work.
    c->forceActivationState(DISABLE_DEACTIVATION);
    for (int j = 0; j < k; ++j) {
      btRigidBody* m = add(0, box_.get(), mover_pos(j, 0), btCollisionObject::CF_KINEMATIC_OBJECT);
      // Must follow add(): addRigidBody puts zero-mass bodies to sleep, and a sleeping mover's
      // AABB would not follow its transform.
      m->forceActivationState(DISABLE_DEACTIVATION);
      movers_.push_back(m);
    }
  }
  ~BareWorld() {
    // The world holds plain pointers to the bodies, and bodies_ is destroyed before world_, so
    // they have to be taken out first.
    for (auto& b : bodies_) world_->removeRigidBody(b.get());
  }
  void step(int t) {
    for (size_t j = 0; j < movers_.size(); ++j) {
      btTransform tr;
      tr.setIdentity();
      tr.setOrigin(mover_pos(static_cast<int>(j), t));
      movers_[j]->setWorldTransform(tr);
    }
    // With 0 substeps Bullet advances once by exactly kDt, with no accumulator or interpolation,
    // so each call is one full step.
    world_->stepSimulation(kDt, 0);
  }

 private:
  // bodies_ owns the new body; the returned pointer stays valid when the vector grows. The shape
  // is shared and not owned by the body.
  btRigidBody* add(float mass, btCollisionShape* shape, const btVector3& at, int flags,
                   const btVector3& inertia = {0, 0, 0}) {
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform.setIdentity();
    ci.m_startWorldTransform.setOrigin(at);
    bodies_.push_back(std::make_unique<btRigidBody>(ci));
    btRigidBody* b = bodies_.back().get();
    // Flags go in before addRigidBody, which reads them to choose the collision group and mask.
    b->setCollisionFlags(b->getCollisionFlags() | flags);
    world_->addRigidBody(b);
    return b;
  }

  // Members are destroyed in reverse order, so the world goes before the solver, broadphase,
  // dispatcher and configuration it points to.
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btBoxShape> box_;
  std::unique_ptr<btCapsuleShape> capsule_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<btRigidBody*> movers_;
};

eng::Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

class EngineWorld {
 public:
  EngineWorld(int n, int k) : store_(eng::make_memory_store()), engine_(eng::EngineConfig{}, *store_) {
    scene_ = std::make_unique<eng::Scene>(engine_, 0, "bench");
    eng::GameObject* segment = nullptr;
    for (int i = 0; i < n; ++i) {
      // True at i = 0, so segment is set before the first tile uses it; 1000 tiles make 20
      // segments.
      if (i % kPerSegment == 0) segment = scene_->create_object("Segment");
      eng::GameObject* tile = scene_->create_object("Tile", segment);
      tile->set_position(vec(tile_pos(i, n)));
      tile->add_component(std::make_unique<eng::BoxCollider>());
    }
    eng::GameObject* runner = scene_->create_object("Runner");
    runner->set_position({0.25f, 1.0f, 0.25f});
    auto cap = std::make_unique<eng::CapsuleCollider>();
    runner->add_component(std::move(cap));
    auto rb = std::make_unique<eng::RigidBody>();
    rb->freezeRotation = true;
    runner->add_component(std::move(rb));
    for (int j = 0; j < k; ++j) {
      eng::GameObject* m = scene_->create_object("Mover");
      m->set_position(vec(mover_pos(j, 0)));
      m->add_component(std::make_unique<eng::BoxCollider>());
      auto kin = std::make_unique<eng::RigidBody>();
      kin->isKinematic = true;
      m->add_component(std::move(kin));
      movers_.push_back(m);
    }
    scene_->go_live();
  }
  void step(int t) {
    // Moves the game objects rather than their bodies, so the cost of carrying positions into
    // physics is part of the measured step.
    for (size_t j = 0; j < movers_.size(); ++j) movers_[j]->set_position(vec(mover_pos(static_cast<int>(j), t)));
    scene_->physics().step(kDt);
    scene_->physics().dispatch_contacts();
  }
  size_t objects() { return scene_->physics().body_count(); }

 private:
  // Declared before engine_, which is constructed from *store_; the scene, built on the engine, is
  // destroyed before both.
  std::unique_ptr<eng::PreferenceStore> store_;
  eng::Engine engine_;
  std::unique_ptr<eng::Scene> scene_;
  std::vector<eng::GameObject*> movers_;
};

void BM_BareBullet(benchmark::State& state) {
  BareWorld w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int t = 0;
  // Movers are built at their step 0 positions, so counting starts at 1 and the first step already
  // moves them.
  for (auto _ : state) w.step(++t);
}

void BM_PhysicsWorld(benchmark::State& state) {
  EngineWorld w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int t = 0;
  for (auto _ : state) w.step(++t);
  state.counters["objects"] = static_cast<double>(w.objects());
}

// {static boxes, kinematic boxes}
#define SIZES ArgsProduct({{100, 1000, 4000}, {10, 100}})->Unit(benchmark::kMicrosecond)
// Six runs per benchmark, 3 tile counts by 2 mover counts; range(0) is n and range(1) is k.
BENCHMARK(BM_BareBullet)->SIZES;
BENCHMARK(BM_PhysicsWorld)->SIZES;

}  // namespace

BENCHMARK_MAIN();
