/*
 * Keeps the object tree, each object's shown state and its lazily computed world pose. Setters
 * change the local pose and mark world poses stale down the tree; the next read rebuilds them from
 * the parents. A writer's turn or move may wait in pending_turn_ until a read or change depends on
 * it. Each ancestor counts the waiting turns below it, so they are written before the parent chain
 * changes.
 */
#include "platform/object/game_object.h"

#include <algorithm>

#include "platform/object/object_host.h"
#include "platform/object/reflection.h"

namespace eng {

GameObject::GameObject(Scene& scene, ObjectHost& host, std::string name)
    : scene_(&scene), host_(&host), name_(std::move(name)), life_(std::make_shared<Life>(Life{this})) {
  serial_ = host.next_serial();
}

GameObject::~GameObject() {
  // A waiting turn dies with the object (its writer may be one of its components).
  pending_turn_ = nullptr;
  // Components first, while the object still reads as alive to them.
  components_.clear();
  life_->obj = nullptr;
}

std::string GameObject::path() const {
  if (!parent_) return name_;
  size_t size = name_.size();
  for (const GameObject* p = parent_; p; p = p->parent_) size += p->name_.size() + 1;
  // Filled with '/' and written from the back, so the separators are already in place: for B under
  // A the size is 3, B goes to index 2, end steps to 1, then A goes to 0.
  std::string out(size, '/');
  size_t end = size;
  for (const GameObject* o = this; o; o = o->parent_) {
    end -= o->name_.size();
    out.replace(end, o->name_.size(), o->name_);
    if (end > 0) --end;  // the '/' before it
  }
  return out;
}

void GameObject::set_active(bool value) {
  if (active_self_ == value) return;
  active_self_ = value;
  host_->on_own_active_set(*this);
  refresh_active(parent_ ? parent_->active_h_ : true);
}

void GameObject::refresh_active(bool parent_active) {
  bool now = parent_active && active_self_ && !destroy_marked_;
  if (now != active_h_) {
    active_h_ = now;
    host_->on_active_changed(*this, now);
  }
  // Indexed, with the size read each round, because hooks run by the host call above may add
  // children. active_h_ is read again too, so a hook that hid this object counts for the children
  // still to come.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->refresh_active(active_h_);
}

// The new parent must not be this object or one below it, or walks up parent_, such as path(),
// would never end.
void GameObject::set_parent(GameObject* parent, bool keep_world) {
  if (parent == parent_) return;
  // Waiting turns were made against the parents they had.
  write_waiting_turns();
  // Read before unlinking, since the world pose is computed through parent_.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossy_scale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  } else {
    auto& r = host_->root_list();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  else host_->root_list().push_back(this);
  if (keep_world) {
    set_position(wp);
    set_rotation(wr);
    Vec3 ps = parent_ ? parent_->lossy_scale() : Vec3::one();
    // World scale 2 under a parent of scale 4 gives local 0.5. A parent axis of 0 cannot be
    // divided out, so the world value is stored as it is.
    set_local_scale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
  }
  // Needed when keep_world is false: no setter ran, yet the new parent changes the world pose.
  touch();
  if (host_->live()) refresh_active(parent_ ? parent_->active_h_ : true);
}

GameObject* GameObject::find_child(const std::string& name) const {
  for (auto* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

GameObject* GameObject::find_path(const std::string& path) const {
  const GameObject* cur = this;
  size_t start = 0;
  // With <=, a path ending in a slash yields one last empty part: "A/" looks for a child with an
  // empty name under A.
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    cur = cur->find_child(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<GameObject*>(cur);
}

void GameObject::tell_physics_moved() { host_->on_body_moved(*this); }

void GameObject::defer_turn(TurnWriter& w) {
  // Returning here keeps the ancestors' counts at one per waiting object, however often the writer
  // defers.
  if (pending_turn_ == &w) return;
  if (pending_turn_) write_waiting_turn();
  pending_move_ = false;
  // Whatever reads the pose from now on finds it stale and asks for the turn first.
  invalidate_world();
  pending_turn_ = &w;
  for (GameObject* p = parent_; p; p = p->parent_) ++p->pending_below_;
}

void GameObject::defer_move(TurnWriter& w, const Vec3& lo, const Vec3& hi) {
  // A move already waiting keeps its first box. A plain turn waiting for the same writer becomes a
  // move: defer_turn returns early and the box is added below.
  if (pending_move_ && pending_turn_ == &w) return;
  defer_turn(w);
  pending_move_ = true;
  move_lo_ = lo;
  move_hi_ = hi;
}

bool GameObject::world_is_local() const {
  for (const GameObject* p = parent_; p; p = p->parent_)
    if (!(p->lpos_ == Vec3{} && p->lrot_ == Quat{} && p->lscale_ == Vec3{1, 1, 1})) return false;
  return true;
}

void GameObject::write_waiting_turn() const {
  TurnWriter* w = pending_turn_;
  if (!w) return;
  // Cleared before the writer is called, because the pose getters and setters it may use would
  // otherwise ask for the same turn again.
  pending_turn_ = nullptr;
  pending_move_ = false;
  for (GameObject* p = parent_; p; p = p->parent_) --p->pending_below_;
  w->write_turn(const_cast<GameObject&>(*this));
}

void GameObject::write_waiting_turns() const {
  write_waiting_turn();
  // The count lets the walk skip branches where nothing waits.
  if (pending_below_ == 0) return;
  for (GameObject* c : children_) c->write_waiting_turns();
}

Vec3 GameObject::position_before_turn() const {
  if (pending_move_) write_waiting_turn();
  if (!pending_turn_ || !world_dirty_) return position();
  // refresh_world's own sum, so that the bits are the same.
  if (!parent_) return lpos_;
  parent_->refresh_world();
  return parent_->wrot_ * mul(parent_->wscale_, lpos_) + parent_->wpos_;
}

void GameObject::refresh_world() const {
  if (!world_dirty_) return;
  // Comes first because it may change the local pose used below. world_dirty_ is still set, so a
  // setter called by the writer stops at once in invalidate_world.
  if (pending_turn_) write_waiting_turn();
  if (!parent_) {
    wpos_ = lpos_;
    wrot_ = lrot_;
    wscale_ = lscale_;
  } else {
    parent_->refresh_world();
    // Scale, then rotate, then move: local x 3 under an unrotated parent of scale 2 at x 10 gives
    // 16.
    wpos_ = parent_->wrot_ * mul(parent_->wscale_, lpos_) + parent_->wpos_;
    wrot_ = (parent_->wrot_ * lrot_).normalized();
    wscale_ = mul(parent_->wscale_, lscale_);
  }
  world_dirty_ = false;
}

Vec3 GameObject::transform_point(const Vec3& local) const {
  refresh_world();
  return wrot_ * mul(wscale_, local) + wpos_;
}

Vec3 GameObject::inverse_transform_point(const Vec3& world) const {
  // Undoes transform_point in reverse order; the conjugate is the inverse only for a unit
  // rotation. An axis scaled to 0 has no inverse and gives 0.
  Vec3 d = rotation().conjugate() * (world - position());
  Vec3 s = lossy_scale();
  return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

void GameObject::set_position(const Vec3& p) {
  set_local_position(parent_ ? parent_->inverse_transform_point(p) : p);
}

void GameObject::set_rotation(const Quat& q) {
  set_local_rotation(parent_ ? parent_->rotation().conjugate() * q : q);
}

void GameObject::look_at(const Vec3& target, const Vec3& up) {
  Vec3 dir = target - position();
  // A target within about 1e-6 units gives no usable direction, so the rotation stays.
  if (dir.length_sq() < 1e-12f) return;
  set_rotation(Quat::look_rotation(dir, up));
}

Component* GameObject::add_component(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // Set before register_component, so the host receives a component that can already reach its
  // object.
  raw->object_ = this;
  components_.push_back(std::move(c));
  ++contact_listeners_revision_;
  host_->register_component(raw);
  return raw;
}

}  // namespace eng
