// Closed-form overlap tests of the colliders' shapes (spheres, boxes, capsules) and GJK for
// the rest.
#include "platform/physics/overlap.h"

#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace eng {

namespace {

// A capsule is the segment between its two cap centres, grown by its radius.
struct Segment {
  btVector3 p, q;
  btScalar radius;
};

Segment segment_of(const btCapsuleShape& c, const btTransform& t) {
  btVector3 half(0, 0, 0);
  half[c.getUpAxis()] = c.getHalfHeight();
  return {t(-half), t(half), c.getRadius()};
}

bool within(btScalar dist2, btScalar reach) {
  reach += kTouchDistance;
  return dist2 <= reach * reach;
}

// Squared distance from `x` to the segment p-q.
btScalar point_segment2(const btVector3& x, const btVector3& p, const btVector3& q) {
  const btVector3 d = q - p;
  const btScalar len2 = d.length2();
  btScalar s = len2 > 0 ? (x - p).dot(d) / len2 : 0;
  s = btClamped(s, btScalar(0), btScalar(1));
  return (x - (p + d * s)).length2();
}

// Squared distance between segments p1-q1 and p2-q2: the closest points of the two lines,
// clamped to the segments (Ericson, Real-Time Collision Detection 5.1.9).
btScalar segment_segment2(const btVector3& p1, const btVector3& q1, const btVector3& p2, const btVector3& q2) {
  const btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
  btScalar s = 0, t = 0;
  if (a <= SIMD_EPSILON && e <= SIMD_EPSILON) return r.length2();
  if (a <= SIMD_EPSILON) {
    t = btClamped(f / e, btScalar(0), btScalar(1));
  } else {
    const btScalar c = d1.dot(r);
    if (e <= SIMD_EPSILON) {
      s = btClamped(-c / a, btScalar(0), btScalar(1));
    } else {
      const btScalar b = d1.dot(d2), denom = a * e - b * b;
      s = denom > 0 ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = btClamped(-c / a, btScalar(0), btScalar(1));
      } else if (t > 1) {
        t = 1;
        s = btClamped((b - c) / a, btScalar(0), btScalar(1));
      }
    }
  }
  return ((p1 + d1 * s) - (p2 + d2 * t)).length2();
}

// Squared distance from `x` (in the box's frame) to the box of half extents `h`.
btScalar point_box2(const btVector3& x, const btVector3& h) {
  btScalar d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const btScalar over = x[i] < -h[i] ? x[i] + h[i] : x[i] > h[i] ? x[i] - h[i] : btScalar(0);
    d2 += over * over;
  }
  return d2;
}

// Squared distance from the segment p-q (in the box's frame) to the box of half extents `h`.
// Along the segment the squared distance is convex and, between the points where a coordinate
// crosses a face plane, a quadratic in the segment parameter (the clamped axes' terms): its
// least value on each such piece is found in closed form.
btScalar segment_box2(const btVector3& p, const btVector3& q, const btVector3& h) {
  const btVector3 d = q - p;
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (btScalar face : {-h[i], h[i]}) {
      const btScalar t = (face - p[i]) / d[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  cuts[n++] = 1;
  for (int i = 1; i < n; ++i)  // at most eight: an insertion sort
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  btScalar best = std::min(point_box2(p, h), point_box2(q, h));
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar lo = cuts[k], hi = cuts[k + 1];
    if (!(hi > lo)) continue;
    const btVector3 mid = p + d * ((lo + hi) / 2);
    btScalar num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
      if (mid[i] >= -h[i] && mid[i] <= h[i]) continue;  // inside the slab: no term
      const btScalar face = mid[i] < -h[i] ? -h[i] : h[i];
      num -= d[i] * (p[i] - face);
      den += d[i] * d[i];
    }
    const btScalar t = den > 0 ? btClamped(num / den, lo, hi) : lo;
    best = std::min(best, point_box2(p + d * t, h));
  }
  return best;
}

// A sphere (center, radius) against a box (its pose and half extents): the distance from the
// center to the nearest point of the box.
bool sphere_box_overlap(const btVector3& center, btScalar radius, const btTransform& box, const btVector3& half) {
  return within(point_box2(box.invXform(center), half), radius);
}

bool capsule_box_overlap(const Segment& s, const btTransform& box, const btVector3& half) {
  return within(segment_box2(box.invXform(s.p), box.invXform(s.q), half), s.radius);
}

// Two boxes (poses and half extents) by their separating axes: the faces of each and the
// nine crosses of their edges; apart if any axis keeps them apart by more than touching.
bool box_box_overlap(const btTransform& ta, const btVector3& ha, const btTransform& tb, const btVector3& hb) {
  const btMatrix3x3 r = ta.getBasis().transposeTimes(tb.getBasis());  // B's axes in A's frame
  const btVector3 t = (tb.getOrigin() - ta.getOrigin()) * ta.getBasis();  // B's center in A's frame
  btScalar ar[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ar[i][j] = btFabs(r[i][j]) + btScalar(1e-6);  // near-parallel edges
  const btScalar eps = kTouchDistance;
  for (int i = 0; i < 3; ++i) {
    const btScalar rb = hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2];
    if (btFabs(t[i]) > ha[i] + rb + eps) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const btScalar ra = ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j];
    if (btFabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + hb[j] + eps) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
      const btScalar rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
      const btScalar len = btSqrt(btMax(btScalar(0), 1 - r[i][j] * r[i][j]));  // the axis is not of unit length
      if (btFabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb + eps * len) return false;
    }
  }
  return true;
}

bool is_capsule(int kind) { return kind == CAPSULE_SHAPE_PROXYTYPE; }

}  // namespace

// Spheres, boxes and capsules exactly; the others by GJK on their inner shapes with the
// margins taken off the distance it finds (inner shapes that meet overlap by more than the
// margins).
bool convex_overlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  const int ka = a.getShapeType(), kb = b.getShapeType();
  auto sphere = [](const btConvexShape& s) { return static_cast<const btSphereShape&>(s).getRadius(); };
  auto half = [](const btConvexShape& s) { return static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin(); };
  auto capsule = [](const btConvexShape& s, const btTransform& t) {
    return segment_of(static_cast<const btCapsuleShape&>(s), t);
  };
  if (ka == SPHERE_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE)
    return within((ta.getOrigin() - tb.getOrigin()).length2(), sphere(a) + sphere(b));
  if (ka == SPHERE_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE) return sphere_box_overlap(ta.getOrigin(), sphere(a), tb, half(b));
  if (ka == BOX_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE) return sphere_box_overlap(tb.getOrigin(), sphere(b), ta, half(a));
  if (ka == BOX_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE) return box_box_overlap(ta, half(a), tb, half(b));
  if (is_capsule(ka) && kb == BOX_SHAPE_PROXYTYPE) return capsule_box_overlap(capsule(a, ta), tb, half(b));
  if (ka == BOX_SHAPE_PROXYTYPE && is_capsule(kb)) return capsule_box_overlap(capsule(b, tb), ta, half(a));
  if (is_capsule(ka) && kb == SPHERE_SHAPE_PROXYTYPE) {
    const Segment s = capsule(a, ta);
    return within(point_segment2(tb.getOrigin(), s.p, s.q), s.radius + sphere(b));
  }
  if (ka == SPHERE_SHAPE_PROXYTYPE && is_capsule(kb)) {
    const Segment s = capsule(b, tb);
    return within(point_segment2(ta.getOrigin(), s.p, s.q), s.radius + sphere(a));
  }
  if (is_capsule(ka) && is_capsule(kb)) {
    const Segment s = capsule(a, ta), u = capsule(b, tb);
    return within(segment_segment2(s.p, s.q, u.p, u.q), s.radius + u.radius);
  }
  btGjkEpaSolver2::sResults r;
  btVector3 guess = tb.getOrigin() - ta.getOrigin();
  if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
  if (!btGjkEpaSolver2::Distance(&a, ta, &b, tb, guess, r)) return true;  // inner shapes meet
  return r.distance - a.getMargin() - b.getMargin() <= kTouchDistance;
}

}  // namespace eng
