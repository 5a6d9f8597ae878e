// Ball joints of the scene's world: each joint's Bullet constraint follows its two bodies in
// and out of the world.
#include "platform/object/game_object.h"
#include "platform/physics/bullet_world.h"
#include "platform/object/object_host.h"

namespace eng {

// Drops the constraints but keeps the joint records, so a later sync_joints can build them again
// once both bodies exist.
void PhysicsWorld::Impl::drop_constraints_of(const btCollisionObject* body) {
  for (auto& r : joints)
    if (r.c && (r.ba == body || r.bb == body)) {
      // The world holds a plain pointer to the constraint, so it must let go before reset() frees
      // it.
      world->removeConstraint(r.c.get());
      r.c.reset();
      r.ba = r.bb = nullptr;
    }
}

// Compares each joint's current bodies with those its constraint was built on, and rebuilds only
// where they differ or no constraint exists.
void PhysicsWorld::Impl::sync_joints() {
  for (auto& r : joints) {
    GameObject* a = &r.joint->object();
    GameObject* b = r.joint->connectedBody.get();
    for (GameObject* g : {a, b})  // a joint holds bodies in Bullet
      if (Entry* e = g ? find(g->serial()) : nullptr; e && e->parked) unpark(*e);
    btRigidBody* ba = body(a->serial());
    btRigidBody* bb = b ? body(b->serial()) : nullptr;
    if (ba == r.ba && bb == r.bb && r.c) continue;
    if (r.c) {
      world->removeConstraint(r.c.get());
      r.c.reset();
    }
    r.ba = r.bb = nullptr;
    // A joint lacking a body, or with both ends on one body, stays without a constraint and is
    // tried again at the next sync.
    if (!ba || !bb || ba == bb) continue;
    const Vec3 world_anchor = a->transform_point(r.joint->anchor);
    // One world point is expressed in each body's frame. With unrotated bodies at heights 2 and 0
    // and the anchor at world height 1, the pivots lie at -1 and +1.
    const btVector3 pivot_a = ba->getWorldTransform().inverse() * to_bt(world_anchor);
    const btVector3 pivot_b = bb->getWorldTransform().inverse() * to_bt(world_anchor);
    r.c = std::make_unique<btPoint2PointConstraint>(*ba, *bb, pivot_a, pivot_b);
    world->addConstraint(r.c.get(), true);  // joined limbs do not collide with each other
    r.ba = ba;
    r.bb = bb;
  }
}

void PhysicsWorld::add_joint(Joint& j) {
  for (auto& r : impl().joints)
    if (r.joint == &j) return;
  // Only records the joint; its constraint comes from sync_joints.
  impl_->joints.push_back({&j, nullptr});
}

void PhysicsWorld::remove_joint(Joint& j) {
  if (!impl_) return;
  auto& js = impl_->joints;
  for (auto it = js.begin(); it != js.end(); ++it)
    if (it->joint == &j) {
      if (it->c) impl_->world->removeConstraint(it->c.get());
      js.erase(it);
      return;
    }
}

// Counts joints that hold a constraint now, not all recorded ones.
size_t PhysicsWorld::joint_count() const {
  size_t n = 0;
  if (!impl_) return n;
  for (auto& r : impl_->joints) n += r.c ? 1 : 0;
  return n;
}

void Joint::on_enabled() {
  world_ = &object().host().physics();
  world_->add_joint(*this);
}

// Clearing world_ keeps the destructor from removing the joint a second time.
void Joint::on_disabled() {
  if (world_) world_->remove_joint(*this);
  world_ = nullptr;
}

Joint::~Joint() {
  if (world_) world_->remove_joint(*this);
}

}  // namespace eng
