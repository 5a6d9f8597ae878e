// The physics components' game-side calls, their registration, and the world's front.
#include "platform/physics/physics.h"

#include <array>

#include "platform/object/game_object.h"
#include "platform/object/reflection.h"
#include "platform/physics/bullet_world.h"
#include "platform/object/object_host.h"

namespace eng {

// --- PhysicsWorld ------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(ObjectHost& scene) : scene_(scene) {}
// The destructor is defined here rather than in the header because impl_ is a unique_ptr to a type
// the header only declares, and deleting it needs the complete type.
PhysicsWorld::~PhysicsWorld() = default;
// step() and attach() come through here and so create the world; detach(), note_moved(),
// dispatch_contacts() and body_count() test impl_ instead, so asking or hiding never creates one.
PhysicsWorld::Impl& PhysicsWorld::impl() {
  if (!impl_) impl_ = std::make_unique<Impl>(scene_);
  return *impl_;
}
// Before the world is made nothing is in it: nothing to report, leave or look at.
void PhysicsWorld::step(float dt) { impl().step(dt); }
void PhysicsWorld::dispatch_contacts() {
  if (impl_) impl_->dispatch();
}
void PhysicsWorld::attach(GameObject& obj) { impl().attach_tree(obj); }
void PhysicsWorld::detach(GameObject& obj) {
  if (impl_) impl_->detach_tree(obj);
}
void PhysicsWorld::note_moved(GameObject& obj) {
  if (impl_) impl_->note_moved(obj);
}
size_t PhysicsWorld::body_count() const { return impl_ ? impl_->object_count() : 0; }

// --- RigidBody ---------------------------------------------------------------------------

RigidBody::RigidBody() : state_(std::make_unique<State>()) {}

// Runs while state_ is still alive, since members are destroyed after this body. A body that still
// names a world is taken out by its serial; one with no world has nothing to undo.
RigidBody::~RigidBody() {
  if (state_->world) state_->world->remove(state_->serial);
}

// Goes through the host because state_->world may still be null at this point. This call can be
// the one that creates the world.
void RigidBody::on_enabled() { object().host().physics().attach(object()); }

void RigidBody::on_disabled() {
  if (state_->world) state_->world->detach_tree(object());
}

// The impulse is lost when the world holds no Bullet body for this serial. Bullet does not wake a
// sleeping body for an impulse, so activate() must follow or the new velocity would wait unused.
// An impulse of 6 on a mass of 2 adds 3 to the velocity.
void RigidBody::add_impulse(const Vec3& impulse) {
  btRigidBody* b = state_->world ? state_->world->body(state_->serial) : nullptr;
  if (!b) return;
  b->applyCentralImpulse(to_bt(impulse));
  b->activate(true);
}

// Replaces the velocity instead of adding to it. Without a Bullet body the value is dropped, not
// stored for later.
void RigidBody::set_velocity(const Vec3& v) {
  if (btRigidBody* b = state_->world ? state_->world->body(state_->serial) : nullptr) b->setLinearVelocity(to_bt(v));
}

// Zero also stands for "no Bullet body", so a caller cannot tell that from a body at rest.
Vec3 RigidBody::velocity() const {
  btRigidBody* b = state_->world ? state_->world->body(state_->serial) : nullptr;
  return b ? to_vec(b->getLinearVelocity()) : Vec3{};
}

void RigidBody::set_angular_velocity(const Vec3& v) {
  if (btRigidBody* b = state_->world ? state_->world->body(state_->serial) : nullptr) b->setAngularVelocity(to_bt(v));
}

// A hidden body is out of the world: a move asked for meanwhile is dropped, not kept for the
// moment it comes back (a restart puts the runner where it belongs, and it must stay there).
void RigidBody::move_position(const Vec3& pos) {
  if (state_->world && object().active_in_hierarchy()) {
    // Stays pending until a step looks at it, so a second call before then overwrites the first.
    // note_moved() is what puts the object on the next step's list.
    state_->move_pos = pos;
    state_->world->note_moved(object());
  }
}

// Uses its own field, so a position and a rotation can be pending for the same step.
void RigidBody::move_rotation(const Quat& rot) {
  if (state_->world && object().active_in_hierarchy()) {
    state_->move_rot = rot;
    state_->world->note_moved(object());
  }
}

// The field is written before refresh(), which is handed only the serial. Outside a world the
// field alone changes.
void RigidBody::set_kinematic(bool k) {
  isKinematic = k;
  if (state_->world) state_->world->refresh(state_->serial);
}

// --- Collider ----------------------------------------------------------------------------

Collider::Collider() : state_(std::make_unique<State>()) {}

Collider::~Collider() {
  if (state_->world) state_->world->remove(state_->serial);
}

// Call it after writing the fields, not before. Outside a world it does nothing.
void Collider::changed() {
  if (state_->world) state_->world->refresh(state_->serial);
}

// A body and the colliders beside it make the same call with the same object, so attach_tree() can
// be handed one object several times.
void Collider::on_enabled() { object().host().physics().attach(object()); }

void Collider::on_disabled() {
  if (state_->world) state_->world->detach_tree(object());
}

// --- registration ------------------------------------------------------------------------

}  // namespace eng

// A name's index is the enum value, so "z" reads as 2; the order must follow Axis.
template <>
struct eng::EnumNames<eng::Axis> {
  static constexpr std::array<const char*, 3> names{"x", "y", "z"};
};

namespace eng {

namespace {

// Templated on the concrete class so that the returned builder still accepts that class's own
// fields, such as BoxCollider::size, further down the chain.
template <class C>
TypeBuilder<C>& collider_fields(TypeBuilder<C>& b) {
  return b.field("isTrigger", &Collider::isTrigger).field("center", &Collider::center);
}

}  // namespace

// The strings are the names scene files use, so renaming one breaks existing scenes. Collider
// itself is not registered, only its three concrete kinds.
void register_physics_types(Registry& r) {
  r.add<Joint>("Joint").field("connectedBody", &Joint::connectedBody).field("anchor", &Joint::anchor);
  r.add<RigidBody>("RigidBody")
      .field("mass", &RigidBody::mass)
      .field("isKinematic", &RigidBody::isKinematic)
      .field("useGravity", &RigidBody::useGravity)
      .field("freezeRotation", &RigidBody::freezeRotation)
      .field("drag", &RigidBody::drag)
      .field("angularDrag", &RigidBody::angularDrag);
  auto box = r.add<BoxCollider>("BoxCollider");
  collider_fields(box).field("size", &BoxCollider::size);
  auto sphere = r.add<SphereCollider>("SphereCollider");
  collider_fields(sphere).field("radius", &SphereCollider::radius);
  auto capsule = r.add<CapsuleCollider>("CapsuleCollider");
  collider_fields(capsule)
      .field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction);
}

}  // namespace eng
