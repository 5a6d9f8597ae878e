// Bullet shapes for the collider components, scaled by the object's lossy scale.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <btBulletDynamicsCommon.h>

#include "platform/object/math.h"

namespace eng {

class Collider;

inline btVector3 to_bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat to_quat(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform to_bt(const Vec3& p, const Quat& q) { return btTransform(to_bt(q), to_bt(p)); }

// Collision groups. Bullet's defaults never pair static with kinematic objects; the game
// needs static trigger markers to see kinematic zombies, so every kind gets its own bit.
// Solid pairs need a dynamic body; trigger pairs need a body on either side.
enum CollisionGroup : int {
  kGroupStatic = 1 << 0,
  kGroupKinematic = 1 << 1,
  kGroupDynamic = 1 << 2,
  kGroupStaticTrigger = 1 << 3,
  kGroupBodyTrigger = 1 << 4,
};
// The groups a collision object of `group` meets (0 for none).
constexpr int collision_mask(int group) {
  switch (group) {
    case kGroupStatic: return kGroupDynamic | kGroupBodyTrigger;
    case kGroupKinematic: return kGroupDynamic | kGroupStaticTrigger | kGroupBodyTrigger;
    case kGroupDynamic: return kGroupStatic | kGroupKinematic | kGroupDynamic | kGroupStaticTrigger | kGroupBodyTrigger;
    case kGroupStaticTrigger: return kGroupKinematic | kGroupDynamic | kGroupBodyTrigger;
    case kGroupBodyTrigger: return kGroupStatic | kGroupKinematic | kGroupDynamic | kGroupStaticTrigger | kGroupBodyTrigger;
    default: return 0;
  }
}

// Boxes keep their margin inside (btBoxShape), so a thin margin keeps small boxes exact
// without making GJK work on a zero-margin shape.
constexpr float kBoxMargin = 0.01f;

// Which collider class a collider is, found once per build so that the per-step change
// check needs no dynamic_cast.
enum class ShapeKind : uint8_t { None, Box, Sphere, Capsule };
ShapeKind shape_kind(const Collider& c);

// Everything about a collider that its Bullet shape depends on; a change means a rebuild.
using ShapeKey = std::array<float, 8>;
ShapeKey shape_key(const Collider& c, ShapeKind kind);

struct BuiltShape {
  std::unique_ptr<btCollisionShape> shape;
  btVector3 offset{0, 0, 0};  // collider center in the object's frame, scaled
  std::string warning;        // what was wrong with the collider's values, if anything
};

// The shape of `c` on an object with lossy scale `scale`.
BuiltShape make_shape(const Collider& c, const Vec3& scale);

}  // namespace eng
