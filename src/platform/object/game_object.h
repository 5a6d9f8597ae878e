// Game objects: name, tag, own active flag, a transform in a parent/child hierarchy, and
// components. Objects are owned by their scene; game code holds them through handles.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/object/handle.h"
#include "platform/object/math.h"

namespace eng {

class Component;
class Scene;
class ObjectHost;
class GameObject;

// Something that turns objects every frame (a tween, a spinning hurdle) and may keep a turn to
// itself while nothing can see or reach the object (GameObject::defer_turn): the object asks
// for it the moment anyone reads or changes a pose that depends on it.
class TurnWriter {
 public:
  // Writes the turn that waited, exactly as it would have been written when it was made.
  virtual void write_turn(GameObject& obj) = 0;

 protected:
  ~TurnWriter() = default;
};

class GameObject {
 public:
  GameObject(Scene& scene, ObjectHost& host, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) {
    tag_ = std::move(t);
    ++contact_listeners_revision_;
  }
  // Bumped whenever any object's tag or components change, which may change who hears a
  // contact (Component::hears_contact_with): what was worked out from them is worked out again.
  static uint64_t contact_listeners_revision() { return contact_listeners_revision_; }
  bool compare_tag(const std::string& t) const { return tag_ == t; }
  // Creation serial within the run; orders hooks and contact reports.
  uint64_t serial() const { return serial_; }

  // Own flag, and shown = own flag and every parent's.
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_h_; }
  // Shows or hides the object: enabled/disabled hooks run at once for every component
  // whose shown state changes, and the trace records the change.
  void set_active(bool value);
  // The own flag as a loader sets it, before the object is live (no hooks, no trace).
  void set_active_unannounced(bool value) { active_self_ = value; }

  bool destroyed() const { return destroy_marked_; }
  ObjectRef ref() const { return ObjectRef(life_); }
  Scene& scene() const { return *scene_; }
  // The scene as this layer sees it: its services and worlds, and what objects report to it.
  ObjectHost& host() const { return *host_; }
  // Path of names from the root, "A/B/C".
  std::string path() const;

  // --- transform ---
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Reparents; keeps the world pose when keep_world is set.
  void set_parent(GameObject* parent, bool keep_world = true);
  GameObject* find_child(const std::string& name) const;
  // A descendant by path "A/B" relative to this object.
  GameObject* find_path(const std::string& path) const;

  const Vec3& local_position() const {
    if (pending_move_) write_waiting_turn();
    return lpos_;
  }
  const Quat& local_rotation() const {
    if (pending_turn_) write_waiting_turn();
    return lrot_;
  }
  const Vec3& local_scale() const { return lscale_; }
  void set_local_position(const Vec3& p) {
    before_turning();
    lpos_ = p;
    touch();
  }
  void set_local_rotation(const Quat& q) {
    before_turning();
    lrot_ = q.normalized();
    touch();
  }
  void set_local_scale(const Vec3& s) {
    before_turning();
    lscale_ = s;
    touch();
  }
  Vec3 local_euler() const { return local_rotation().to_euler(); }
  void set_local_euler(const Vec3& deg) { set_local_rotation_unit(Quat::euler(deg)); }
  // For a rotation known to be of unit length already (no normalisation).
  void set_local_rotation_unit(const Quat& q) {
    before_turning();
    lrot_ = q;
    touch();
  }

  // World pose, cached: worked out again only after this object or a parent moved.
  Vec3 position() const {
    refresh_world();
    return wpos_;
  }
  Quat rotation() const {
    refresh_world();
    return wrot_;
  }
  Vec3 lossy_scale() const {
    refresh_world();
    return wscale_;
  }
  Vec3 euler() const { return rotation().to_euler(); }
  void set_position(const Vec3& p);
  void set_rotation(const Quat& q);
  void set_euler(const Vec3& deg) { set_rotation(Quat::euler(deg)); }

  Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
  Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
  Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
  // Turns the object so that its forward axis points at `target`.
  void look_at(const Vec3& target, const Vec3& up = {0, 1, 0});
  // Rotates about the object's own axes by Euler degrees.
  void rotate_self(const Vec3& deg) { set_local_rotation(local_rotation() * Quat::euler(deg)); }
  Vec3 transform_point(const Vec3& local) const;
  Vec3 inverse_transform_point(const Vec3& world) const;
  // Bumped whenever the world pose may have changed since it was last read: this object or
  // a parent moved, or it changed parents (physics watches it).
  uint64_t world_revision() const { return world_rev_; }
  // Whether the cached world pose waits to be worked out again (a move since it was read).
  bool world_stale() const { return world_dirty_; }
  // Set by the physics world while the object is in it (its place there, -1 when not in
  // one): a move of the object or a parent tells the world, which then looks at this object
  // alone instead of at every collider each step.
  void set_physics_slot(int slot) { physics_slot_ = slot; }
  int physics_slot() const { return physics_slot_; }

  // --- turns that wait ---
  // Set by the physics world while nothing draws the object and nothing can reach or hear
  // it: a writer that turns it every frame may then keep its turn (defer_turn) until someone
  // looks. Turns only: a turn never moves the object's origin, so where it is stays current.
  bool turn_unwatched() const { return turn_unwatched_; }
  void set_turn_unwatched(bool unwatched) { turn_unwatched_ = unwatched; }
  // The writer's latest turn of this object waits (another writer's waiting turn is written
  // first). It is written before anything reads the object's rotation or world pose, turns it,
  // or turns a parent, and before the object leaves its scene.
  void defer_turn(TurnWriter& w);
  // The same for a move of the object, allowed only where world_is_local(): the writer says
  // the box the object's position lies in whatever the move turns out to be (kept from the
  // move that began the wait), and waiting_move_bounds tells it.
  void defer_move(TurnWriter& w, const Vec3& lo, const Vec3& hi);
  bool waiting_move_bounds(Vec3& lo, Vec3& hi) const {
    if (!pending_move_) return false;
    lo = move_lo_;
    hi = move_hi_;
    return true;
  }
  // No parent moves, turns or scales it: its world pose is its local one.
  bool world_is_local() const;
  bool turn_waits_for(const TurnWriter& w) const { return pending_turn_ == &w; }
  bool turn_waiting() const { return pending_turn_ != nullptr; }
  // Writes every waiting turn of this object and below it.
  void write_waiting_turns() const;
  // The world position without writing a waiting turn (which cannot move it; a waiting move
  // is written).
  Vec3 position_before_turn() const;

  // --- components ---
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* add_component(std::unique_ptr<Component> c);
  template <class T>
  T* get_component() const;
  template <class T>
  T* get_component_in_children(bool include_hidden = false) const;
  template <class T>
  T* get_component_in_parent() const;
  template <class T>
  std::vector<T*> get_components_in_children(bool include_hidden = false) const;
  template <class T>
  Ref<T> get_ref() const {
    T* c = get_component<T>();
    return c ? Ref<T>(life_, c) : Ref<T>();
  }

  // Keep across scene loads (the whole object tree).
  bool keep_across_loads() const { return keep_; }
  void set_keep_across_loads(bool k) { keep_ = k; }

 private:
  friend class Scene;
  friend class Component;
  void touch() { invalidate_world(); }
  // A stale world pose implies stale ones below it, so a stale object stops the walk.
  void invalidate_world() {
    if (world_dirty_) return;
    world_dirty_ = true;
    ++world_rev_;
    if (physics_slot_ >= 0) tell_physics_moved();
    for (GameObject* c : children_) c->invalidate_world();
  }
  void refresh_world() const;
  void tell_physics_moved();
  void write_waiting_turn() const;
  // A change of this object's pose, or of a parent's, comes after what waits below it.
  void before_turning() {
    if (pending_turn_ || pending_below_) write_waiting_turns();
  }
  void refresh_active(bool parent_active);

  // What every frame reads comes first, together: flags, hierarchy, poses.
  Scene* scene_;
  ObjectHost* host_;
  GameObject* parent_ = nullptr;
  bool active_self_ = true;
  bool active_h_ = false;
  bool awake_ = false;
  bool destroy_marked_ = false;
  bool keep_ = false;
  mutable bool world_dirty_ = true;
  int physics_slot_ = -1;
  bool turn_unwatched_ = false;
  mutable TurnWriter* pending_turn_ = nullptr;  // a turn that waits: world_dirty_ is set meanwhile
  mutable bool pending_move_ = false;           // and it moves the object too, within:
  Vec3 move_lo_, move_hi_;
  mutable int pending_below_ = 0;               // objects below this one with a waiting turn
  uint64_t serial_ = 0;
  uint64_t world_rev_ = 0;
  Vec3 lpos_{};
  Quat lrot_{};
  Vec3 lscale_{1, 1, 1};
  mutable Vec3 wpos_{};
  mutable Quat wrot_{};
  mutable Vec3 wscale_{1, 1, 1};
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::string name_;
  std::string tag_ = "Untagged";
  static inline uint64_t contact_listeners_revision_ = 0;
  std::shared_ptr<Life> life_;
};

}  // namespace eng

#include "platform/object/component.h"

namespace eng {

template <class T>
T* GameObject::get_component() const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
T* GameObject::get_component_in_children(bool include_hidden) const {
  if (!include_hidden && !active_h_) return nullptr;
  if (auto* t = get_component<T>()) return t;
  for (auto* ch : children_)
    if (auto* t = ch->get_component_in_children<T>(include_hidden)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::get_components_in_children(bool include_hidden) const {
  std::vector<T*> out;
  if (!include_hidden && !active_h_) return out;
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  for (auto* ch : children_) {
    auto sub = ch->get_components_in_children<T>(include_hidden);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

template <class T>
T* GameObject::get_component_in_parent() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (auto* t = o->get_component<T>()) return t;
  return nullptr;
}

// Calls `hook(component, other)` for each component of `to` in order, `other` being `from`:
// the delivery of a contact report. Hooks may hide, destroy or create objects, so both are
// looked up again before each call, and the calls stop once either is gone or `to` is hidden.
template <class F>
void each_contact_hook(const ObjectRef& to, const ObjectRef& from, F&& hook) {
  for (size_t i = 0;; ++i) {
    GameObject* r = to.get();
    GameObject* o = from.get();
    if (!r || !o || r->destroyed() || !r->active_in_hierarchy()) return;
    const auto& comps = r->components();
    if (i >= comps.size()) return;
    hook(*comps[i], *o);
  }
}

}  // namespace eng
