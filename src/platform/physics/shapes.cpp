// Collider components to Bullet shapes. Values that cannot make a shape are clamped to the
// nearest usable one and reported, so a bad scene value shows in the log, not as a crash.
#include "platform/physics/shapes.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics.h"

namespace eng {

namespace {

constexpr float kMinExtent = 1e-3f;

Vec3 abs3(const Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Keeps a finite, positive value; notes what was wrong in `warn`.
float usable(float v, const char* what, std::string& warn) {
  if (std::isfinite(v) && v >= kMinExtent) return v;
  if (!warn.empty()) warn += "; ";
  warn += std::string(what) + " " + std::to_string(v) + " is not a positive size";
  return kMinExtent;
}

}  // namespace

ShapeKind shape_kind(const Collider& c) {
  if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKind::Box;
  if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKind::Sphere;
  if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
  return ShapeKind::None;
}

ShapeKey shape_key(const Collider& c, ShapeKind kind) {
  ShapeKey k{static_cast<float>(kind), c.isTrigger ? 1.f : 0.f, c.center.x, c.center.y, c.center.z, 0, 0, 0};
  if (kind == ShapeKind::Box) {
    auto& b = static_cast<const BoxCollider&>(c);
    k[5] = b.size.x;
    k[6] = b.size.y;
    k[7] = b.size.z;
  } else if (kind == ShapeKind::Sphere) {
    k[5] = static_cast<const SphereCollider&>(c).radius;
  } else if (kind == ShapeKind::Capsule) {
    auto& cap = static_cast<const CapsuleCollider&>(c);
    k[5] = cap.radius;
    k[6] = cap.height;
    k[7] = static_cast<float>(cap.direction);
  }
  return k;
}

BuiltShape make_shape(const Collider& c, const Vec3& scale) {
  BuiltShape out;
  const Vec3 s = abs3(scale);
  out.offset = to_bt(mul(scale, c.center));
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
    Vec3 half{std::max(usable(b->size.x, "size.x", out.warning) * s.x, kMinExtent) * 0.5f,
              std::max(usable(b->size.y, "size.y", out.warning) * s.y, kMinExtent) * 0.5f,
              std::max(usable(b->size.z, "size.z", out.warning) * s.z, kMinExtent) * 0.5f};
    auto box = std::make_unique<btBoxShape>(to_bt(half));
    // The margin must stay well inside the box or its inner core turns inside out.
    float smallest = std::min({half.x, half.y, half.z});
    box->setMargin(std::min(kBoxMargin, 0.2f * smallest));
    out.shape = std::move(box);
  } else if (auto* sp = dynamic_cast<const SphereCollider*>(&c)) {
    float r = usable(sp->radius, "radius", out.warning) * std::max({s.x, s.y, s.z, kMinExtent});
    out.shape = std::make_unique<btSphereShape>(r);
  } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    Axis dir = cap->direction;
    if (static_cast<int>(dir) > 2) {
      if (!out.warning.empty()) out.warning += "; ";
      out.warning += "direction " + std::to_string(static_cast<int>(dir)) + " is not x, y or z, using y";
      dir = Axis::Y;
    }
    // Radius follows the larger of the two cross axes, height the capsule's own axis.
    float cross_scale = std::max(component(s, next_axis(dir, 1)), component(s, next_axis(dir, 2)));
    float r = usable(cap->radius, "radius", out.warning) * std::max(cross_scale, kMinExtent);
    float h = usable(cap->height, "height", out.warning) * std::max(component(s, dir), kMinExtent);
    float straight = std::max(0.0f, h - 2.0f * r);  // Bullet's height excludes the caps
    switch (dir) {
      case Axis::X: out.shape = std::make_unique<btCapsuleShapeX>(r, straight); break;
      case Axis::Z: out.shape = std::make_unique<btCapsuleShapeZ>(r, straight); break;
      default: out.shape = std::make_unique<btCapsuleShape>(r, straight); break;
    }
  } else {
    out.warning = "unknown collider kind, using a small sphere";
    out.shape = std::make_unique<btSphereShape>(kMinExtent);
  }
  return out;
}

}  // namespace eng
