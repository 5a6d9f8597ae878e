// The base of every behaviour attached to a game object, with the hooks the engine calls.
#pragma once
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/object/handle.h"

namespace eng {

class GameObject;
class Component;
class Scene;
class Engine;
class Routine;
struct EngineServices;
struct TypeInfo;

// The bytes of a member function pointer: what an operation is found by when C++ names the
// function instead of the operation's name.
template <class F>
  requires std::is_member_function_pointer_v<F>
std::string member_key(F fn) {
  std::string k(sizeof fn, '\0');
  std::memcpy(k.data(), &fn, sizeof fn);
  return k;
}

// What a contact report tells a component: the other object (and its collider).
struct Contact {
  GameObject* other = nullptr;     // valid for the duration of the hook
  Component* other_collider = nullptr;
  const std::string& tag() const;  // the other object's tag
};

class Component {
 public:
  virtual ~Component() = default;

  GameObject& object() const { return *object_; }
  Scene& scene() const;
  Engine& engine() const;
  // The engine's services, as the engine's own service layers reach them.
  const EngineServices& services() const;
  const TypeInfo* type() const { return type_; }
  // Handle to the owning object (null once it is destroyed).
  ObjectRef object_ref() const;
  template <class T>
  Ref<T> self_ref(T* self) const { return Ref<T>(life(), self); }

  // --- hooks; each runs only while the object is shown ---
  virtual void on_created() {}       // once, the first time the object is shown
  virtual void on_enabled() {}       // every time the object becomes shown
  virtual void on_disabled() {}      // every time the object stops being shown
  virtual void on_first_frame() {}   // before the first frame hook
  virtual void on_frame() {}         // every frame
  virtual void on_physics_step() {}  // every fixed physics step, before the world step
  virtual void on_after_frame() {}   // after the frame hooks and the scheduled operations
  virtual void on_trigger_enter(const Contact&) {}
  virtual void on_trigger_exit(const Contact&) {}
  virtual void on_collision_enter(const Contact&) {}
  // Whether the three hooks above can do anything for a contact with an object tagged `tag`
  // (enter and exit alike). A component that answers false for a tag lets the physics world
  // leave out pairs that no one on either side would hear (it still reports them whenever it
  // finds them). Every tag by default. The answer for a tag must not change while the
  // component lives.
  virtual bool hears_contact_with(std::string_view /*tag*/) const { return true; }
  // 2D colliders of UI objects (platform/ui/ui_world.h), after the 3D reports of the step.
  virtual void on_trigger_enter_2d(const Contact&) {}
  virtual void on_trigger_exit_2d(const Contact&) {}

  // --- scheduled operations of this component, by reflected operation name, game time ---
  // Runs operation `op` once after `delay` seconds.
  void invoke(std::string_view op, double delay);
  // Runs `op` after `delay`, then every `interval` seconds.
  void invoke_repeating(std::string_view op, double delay, double interval);
  // Cancels the pending runs of `op` (of every operation when empty).
  void cancel_invoke(std::string_view op = {});
  // Is a run of `op` pending?
  bool is_invoking(std::string_view op) const;
  // The same, with the operation named by its member function (`invoke(&Door::Open, 1)`):
  // the operation registered for that function, scheduled exactly as by its name.
  template <class T>
  void invoke(void (T::*op)(), double delay) {
    invoke(op_name(member_key(op)), delay);
  }
  template <class T>
  void invoke_repeating(void (T::*op)(), double delay, double interval) {
    invoke_repeating(op_name(member_key(op)), delay, interval);
  }
  template <class T>
  void cancel_invoke(void (T::*op)()) {
    cancel_invoke(op_name(member_key(op)));
  }

  // --- timed routines (coroutines), waiting in game time ---
  void start_routine(Routine&& r);
  void stop_all_routines();

 private:
  friend class GameObject;
  friend class Scene;
  friend struct TypeInfo;
  const std::shared_ptr<Life>& life() const;
  // The name of this type's operation without argument that calls the member function `key`.
  const std::string& op_name(const std::string& key) const;
  GameObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool started_ = false;
  bool created_ = false;
};

}  // namespace eng
