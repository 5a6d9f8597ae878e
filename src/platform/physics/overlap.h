// Yes-or-no overlap tests of collision shapes, for pairs with a trigger: no contact points,
// no manifold. Spheres, boxes and capsules (the colliders the components make) are tested in
// closed form; anything else goes through GJK. Bounds are compared first, so pairs that are
// merely near each other cost a few comparisons. Used by the scene's world and the benches.
#pragma once
#include <btBulletDynamicsCommon.h>

namespace eng {

// Shapes closer than this count as touching.
constexpr btScalar kTouchDistance = btScalar(0.001);

// Whether two convex shapes at these poses overlap or touch.
bool convex_overlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb);

// Calls `report(child_a, child_b)` for every overlapping pair of parts of the two objects'
// shapes at their world transforms: a compound's convex children (child index) or the one
// convex shape (-1). Returns whether any part pair overlapped.
template <class Report>
bool object_overlaps(const btCollisionObject& a, const btCollisionObject& b, Report&& report);

// The bounds of `co`'s shape at its world transform, grown by the touching distance.
void touch_bounds(const btCollisionObject& co, btVector3& lo, btVector3& hi);

// --- implementation ---

inline void touch_bounds(const btCollisionObject& co, btVector3& lo, btVector3& hi) {
  co.getCollisionShape()->getAabb(co.getWorldTransform(), lo, hi);
  const btVector3 grow(kTouchDistance, kTouchDistance, kTouchDistance);
  lo -= grow;
  hi += grow;
}

template <class Report>
bool object_overlaps(const btCollisionObject& a, const btCollisionObject& b, Report&& report) {
  btVector3 alo, ahi, blo, bhi;
  touch_bounds(a, alo, ahi);
  touch_bounds(b, blo, bhi);
  if (!TestAabbAgainstAabb2(alo, ahi, blo, bhi)) return false;
  const btCollisionShape* sa = a.getCollisionShape();
  const btCollisionShape* sb = b.getCollisionShape();
  // Most pairs are two single shapes.
  if (sa->isConvex() && sb->isConvex()) {
    if (!convex_overlap(*static_cast<const btConvexShape*>(sa), a.getWorldTransform(),
                        *static_cast<const btConvexShape*>(sb), b.getWorldTransform()))
      return false;
    report(-1, -1);
    return true;
  }
  // The parts of each side: a compound's convex children, else the one shape.
  auto parts = [](const btCollisionObject& co) {
    const btCollisionShape* s = co.getCollisionShape();
    return s->isCompound() ? static_cast<const btCompoundShape*>(s)->getNumChildShapes() : s->isConvex() ? 1 : 0;
  };
  auto part = [](const btCollisionObject& co, int i, btTransform& pose) -> const btConvexShape* {
    const btCollisionShape* s = co.getCollisionShape();
    if (!s->isCompound()) {
      pose = co.getWorldTransform();
      return static_cast<const btConvexShape*>(s);
    }
    auto* c = static_cast<const btCompoundShape*>(s);
    if (!c->getChildShape(i)->isConvex()) return nullptr;
    pose = co.getWorldTransform() * c->getChildTransform(i);
    return static_cast<const btConvexShape*>(c->getChildShape(i));
  };
  const int na = parts(a), nb = parts(b);
  const bool many = na * nb > 1;
  bool any = false;
  for (int i = 0; i < na; ++i) {
    btTransform pa;
    const btConvexShape* xa = part(a, i, pa);
    if (!xa) continue;
    btVector3 plo = alo, phi = ahi;
    if (na > 1) xa->getAabb(pa, plo, phi);
    if (na > 1 && !TestAabbAgainstAabb2(plo, phi, blo, bhi)) continue;
    for (int j = 0; j < nb; ++j) {
      btTransform pb;
      const btConvexShape* xb = part(b, j, pb);
      if (!xb) continue;
      if (many) {
        btVector3 qlo, qhi;
        xb->getAabb(pb, qlo, qhi);
        if (!TestAabbAgainstAabb2(plo, phi, qlo, qhi)) continue;
      }
      if (convex_overlap(*xa, pa, *xb, pb)) {
        report(a.getCollisionShape()->isCompound() ? i : -1, b.getCollisionShape()->isCompound() ? j : -1);
        any = true;
      }
    }
  }
  return any;
}

}  // namespace eng
