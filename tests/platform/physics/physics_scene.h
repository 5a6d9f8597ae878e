// A small live scene for physics tests: objects made in code, stepped like the engine does.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"

namespace eng::test {

// Writes every contact report it gets as "kind tag" (collider index of the other side too).
struct Recorder : Component {
  std::vector<std::string> log;
  std::vector<Component*> colliders;  // the other collider of each report
  void on_trigger_enter(const Contact& c) override { note("trigger_enter", c); }
  void on_trigger_exit(const Contact& c) override { note("trigger_exit", c); }
  void on_collision_enter(const Contact& c) override { note("collision_enter", c); }

 private:
  void note(const char* kind, const Contact& c) {
    log.push_back(std::string(kind) + " " + c.tag());
    colliders.push_back(c.other_collider);
  }
};

class PhysicsScene {
 public:
  static constexpr float kDt = 0.02f;

  PhysicsScene() : store_(make_memory_store()), engine_(EngineConfig{}, *store_) {
    scene_ = std::make_unique<Scene>(engine_, 0, "physics-test");
  }

  Scene& scene() { return *scene_; }
  PhysicsWorld& physics() { return scene_->physics(); }
  Engine& engine() { return engine_; }

  GameObject* object(const std::string& name, Vec3 pos = {}, GameObject* parent = nullptr) {
    GameObject* o = scene_->create_object(name, parent);
    o->set_tag(name);
    o->set_position(pos);
    return o;
  }
  // Made through the engine's registry where it knows the type (as a scene file would).
  template <class T>
  T* add(GameObject* o) {
    if (const TypeInfo* t = engine_.registry().find(std::type_index(typeid(T))))
      return static_cast<T*>(o->add_component(t->create()));
    return static_cast<T*>(o->add_component(std::make_unique<T>()));
  }
  BoxCollider* box(GameObject* o, Vec3 size = {1, 1, 1}, bool trigger = false) {
    auto* b = add<BoxCollider>(o);
    b->size = size;
    b->isTrigger = trigger;
    return b;
  }
  // A static slab whose top face is at height `top`.
  GameObject* floor(float top = 0, Vec3 at = {}, float width = 40) {
    GameObject* f = object("Floor", {at.x, top - 0.5f, at.z});
    box(f, {width, 1, width});
    return f;
  }
  RigidBody* body(GameObject* o, float mass = 1) {
    auto* rb = add<RigidBody>(o);
    rb->mass = mass;
    return rb;
  }

  // Hooks of everything made so far start, as when the scene becomes active.
  void go_live() {
    scene_->go_live();
    scene_->run_first_frames();
  }
  // One engine physics step: hooks, the world step, contact reports, end-of-frame frees.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      scene_->run_first_frames();
      scene_->run_physics_hooks();
      physics().step(kDt);
      physics().dispatch_contacts();
      scene_->flush_destroyed();
    }
  }

 private:
  std::unique_ptr<PreferenceStore> store_;
  Engine engine_;
  std::unique_ptr<Scene> scene_;
};

}  // namespace eng::test
