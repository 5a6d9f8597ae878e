// A bare Bullet world holding the same bodies as a game scene, for comparison with the game:
// every object with physics becomes the Bullet objects the game's physics makes of it (one
// shape where the game has one, a compound where it has several or an offset, a collision
// object per trigger, the game's own collision groups), and a run of the game is recorded step by
// step (poses, the dynamic bodies' velocities, shown or hidden) to be replayed with no game
// around it. Objects made after the recording starts (rag dolls, effects) are not in it.
// Pairs with a trigger get the game's own yes-or-no overlap test, as in the game's world, not
// Bullet's contact generation: the bare side does the work the game's world would do with
// every body taking part in every step.
// Bullet's step is timed on its own: the replay (reading the recording, setting transforms)
// is not Bullet's work and would flatter a comparison with the game.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "platform/object/game_object.h"
#include "platform/physics/overlap.h"
#include "platform/physics/physics.h"
#include "platform/physics/shapes.h"
#include "platform/scene/engine.h"

namespace bench {

class BareWorld {
 public:
  // Builds the world from `scene` and starts recording its physics steps.
  explicit BareWorld(eng::Scene& scene)
      : config_(pool_info()), dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    dispatcher_.setNearCallback(near_callback);
    world_.setGravity({0, -9.81f, 0});
    world_.setForceUpdateAllAabbs(false);
    broadphase_.m_deferedcollide = true;  // as the game's world finds its pairs
    bodies_.reserve(scene.objects().size());
    for (auto& up : scene.objects()) add(*up);
    if (!scene.engine().registry().find("BareWorldRecorder"))
      scene.engine().registry().add<Recorder>("BareWorldRecorder");
    eng::GameObject* r = scene.create_object("BareWorldRecorder");
    recorder_ = r->ref();
    auto* rec = static_cast<Recorder*>(r->add_component(std::make_unique<Recorder>()));
    rec->world = this;
  }
  ~BareWorld() {
    for (auto& b : bodies_)
      if (b.in_world)
        for (auto* p : b.parts) world_.removeCollisionObject(p);
  }
  BareWorld(const BareWorld&) = delete;
  BareWorld& operator=(const BareWorld&) = delete;

  // Ends the recording; the replay loops over the steps recorded.
  void stop_recording() {
    if (eng::GameObject* r = recorder_.get()) r->set_active(false);
  }
  // One 0.02 s step of the recording.
  void step() {
    if (steps_ == 0) return;
    for (auto& b : bodies_) {
      const Pose& p = b.track[at_];
      if (p.shown != b.in_world) show(b, p.shown);
      if (!p.shown || b.is_static) continue;
      const btTransform t = eng::to_bt(p.pos, p.rot);
      for (size_t n = 0; n < b.parts.size(); ++n) b.parts[n]->setWorldTransform(t * b.offsets[n]);
      if (b.dynamic) {
        b.dynamic->setInterpolationWorldTransform(t);
        b.dynamic->setLinearVelocity(eng::to_bt(p.vel));
      }
    }
    const double t0 = thread_cpu_seconds();
    world_.stepSimulation(0.02f, 0);
    step_cpu_s_ += thread_cpu_seconds() - t0 - clock_pair_s_;
    if (++at_ == steps_) at_ = 0;
  }
  // One simulated second: 50 steps.
  void second() {
    for (int k = 0; k < 50; ++k) step();
  }
  // Thread CPU time spent in Bullet's step alone since the world was made (the replay of the
  // recorded poses around it excluded, and the cost of the two clock reads taken off).
  double step_cpu_seconds() const { return step_cpu_s_; }
  size_t objects() const { return static_cast<size_t>(world_.getNumCollisionObjects()); }
  size_t steps() const { return steps_; }

 private:
  struct Pose {
    eng::Vec3 pos;
    eng::Quat rot;
    eng::Vec3 vel;
    bool shown = false;
  };
  struct Body {
    eng::ObjectRef obj;
    std::vector<btCollisionObject*> parts;  // main object first (if any), then triggers
    std::vector<btTransform> offsets;
    std::vector<int> groups;
    btRigidBody* dynamic = nullptr;
    bool is_static = true;
    bool in_world = false;
    std::vector<Pose> track;
  };
  // Records every body at each physics step of the game, after the game's own step hooks.
  struct Recorder : eng::Component {
    BareWorld* world = nullptr;
    void on_physics_step() override { world->record(); }
  };

  // Trigger pairs: the overlap test alone, as the game's world does them.
  static void near_callback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (a->hasContactResponse() && b->hasContactResponse()) {
      btCollisionDispatcher::defaultNearCallback(pair, d, info);
      return;
    }
    if (d.needsCollision(a, b)) benchmark::DoNotOptimize(eng::object_overlaps(*a, *b, [](int, int) {}));
  }

  static btDefaultCollisionConstructionInfo pool_info() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
  }

  void record() {
    for (auto& b : bodies_) {
      Pose p;
      if (eng::GameObject* o = b.obj.get()) {
        p.shown = o->active_in_hierarchy() && !o->destroyed();
        p.pos = o->position();
        p.rot = o->rotation();
        if (b.dynamic)
          if (auto* rb = o->get_component<eng::RigidBody>()) p.vel = rb->velocity();
      }
      b.track.push_back(p);
    }
    ++steps_;
  }

  void show(Body& b, bool shown) {
    for (size_t n = 0; n < b.parts.size(); ++n) {
      if (!shown) {
        world_.removeCollisionObject(b.parts[n]);
      } else if (auto* rb = btRigidBody::upcast(b.parts[n])) {
        world_.addRigidBody(rb, b.groups[n], eng::collision_mask(b.groups[n]));
      } else {
        world_.addCollisionObject(b.parts[n], b.groups[n], eng::collision_mask(b.groups[n]));
        b.parts[n]->forceActivationState(b.is_static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
      }
    }
    b.in_world = shown;
  }

  void add(eng::GameObject& o) {
    auto* rb = o.get_component<eng::RigidBody>();
    std::vector<eng::Collider*> cols;
    for (auto& c : o.components())
      if (auto* col = dynamic_cast<eng::Collider*>(c.get())) cols.push_back(col);
    if (!rb && cols.empty()) return;
    const bool dynamic = rb && !rb->isKinematic && rb->mass > 0;
    const btTransform pose = eng::to_bt(o.position(), o.rotation());
    std::vector<eng::BuiltShape> solids;
    std::vector<std::pair<btCollisionShape*, btTransform>> triggers;
    for (auto* c : cols) {
      eng::BuiltShape s = eng::make_shape(*c, o.lossy_scale());
      if (c->isTrigger) {
        triggers.push_back({s.shape.get(), btTransform(btQuaternion::getIdentity(), s.offset)});
        shapes_.push_back(std::move(s.shape));
      } else {
        solids.push_back(std::move(s));
      }
    }
    btCollisionShape* shape = nullptr;
    if (solids.size() == 1 && solids[0].offset.isZero()) {
      shape = solids[0].shape.get();
      shapes_.push_back(std::move(solids[0].shape));
    } else if (!solids.empty()) {
      auto comp = std::make_unique<btCompoundShape>(true, static_cast<int>(solids.size()));
      for (auto& s : solids) {
        comp->addChildShape(btTransform(btQuaternion::getIdentity(), s.offset), s.shape.get());
        shapes_.push_back(std::move(s.shape));
      }
      shape = comp.get();
      shapes_.push_back(std::move(comp));
    } else if (rb && dynamic) {
      shapes_.push_back(std::make_unique<btEmptyShape>());  // a body that touches nothing
      shape = shapes_.back().get();
    }  // a kinematic body that touches nothing is not in the world (its triggers are)
    Body b;
    b.obj = o.ref();
    b.is_static = !rb;
    if (shape) {
      const int group = solids.empty() ? 0 : !rb ? eng::kGroupStatic : dynamic ? eng::kGroupDynamic : eng::kGroupKinematic;
      if (rb) {
        btVector3 inertia(0, 0, 0);
        if (dynamic && !solids.empty()) shape->calculateLocalInertia(rb->mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(dynamic ? rb->mass : 0, nullptr, shape, inertia);
        ci.m_startWorldTransform = pose;
        auto body = std::make_unique<btRigidBody>(ci);
        if (!dynamic) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->forceActivationState(DISABLE_DEACTIVATION);
        if (dynamic) {
          if (rb->freezeRotation) body->setAngularFactor(0);
          b.dynamic = body.get();
        }
        b.parts.push_back(body.get());
        objects_.push_back(std::move(body));
      } else {
        auto co = std::make_unique<btCollisionObject>();
        co->setCollisionShape(shape);
        co->setWorldTransform(pose);
        co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        b.parts.push_back(co.get());
        objects_.push_back(std::move(co));
      }
      b.offsets.push_back(btTransform::getIdentity());
      b.groups.push_back(group);
    }
    for (auto& [tshape, off] : triggers) {
      auto co = std::make_unique<btCollisionObject>();
      co->setCollisionShape(tshape);
      co->setWorldTransform(pose * off);
      co->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                            (rb ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
      b.parts.push_back(co.get());
      b.offsets.push_back(off);
      b.groups.push_back(rb ? eng::kGroupBodyTrigger : eng::kGroupStaticTrigger);
      objects_.push_back(std::move(co));
    }
    bodies_.push_back(std::move(b));
    if (o.active_in_hierarchy()) show(bodies_.back(), true);
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
  std::vector<Body> bodies_;
  eng::ObjectRef recorder_;
  size_t steps_ = 0, at_ = 0;
  double step_cpu_s_ = 0;
  const double clock_pair_s_ = clock_pair_seconds();
};

}  // namespace bench
