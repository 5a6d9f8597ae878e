// The closed-form overlap tests of capsules (against boxes, spheres and capsules) agree with
// Bullet's GJK distance on random poses and sizes, away from the touching distance itself
// (where the two may round differently, and where GJK sees a box's corners rounded by its
// margin).
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "platform/physics/overlap.h"

namespace eng {
namespace {

struct Rng {
  std::mt19937 gen{20270103};
  // The engine's own mapping of the generator's words, not the standard library's
  // distribution (whose algorithm differs between libraries): the same cases on every platform.
  float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(gen() >> 8) * (1.0f / 16777216.0f); }
  btTransform pose(float spread) {
    btQuaternion q(btVector3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)).normalized(), uniform(0, SIMD_2_PI));
    return btTransform(q, btVector3(uniform(-spread, spread), uniform(-spread, spread), uniform(-spread, spread)));
  }
};

// Distance between the two shapes by GJK on their inner shapes, less the margins; negative
// when the inner shapes meet.
float gjk_distance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  btGjkEpaSolver2::sResults r;
  btVector3 guess = tb.getOrigin() - ta.getOrigin();
  if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
  if (!btGjkEpaSolver2::Distance(&a, ta, &b, tb, guess, r)) return -1;
  return r.distance - a.getMargin() - b.getMargin();
}

enum class Other { Box, Sphere, Capsule };

TEST(Overlap, CapsulesAgreeWithGjkAwayFromTheTouchingDistance) {
  Rng rng;
  for (Other other : {Other::Box, Other::Sphere, Other::Capsule}) {
    int overlapping = 0, apart = 0;
    for (int i = 0; i < 3000; ++i) {
      const int axis = i % 3;
      std::unique_ptr<btCapsuleShape> cap;
      const float r = rng.uniform(0.1f, 0.8f), h = rng.uniform(0, 2);
      if (axis == 0) cap = std::make_unique<btCapsuleShapeX>(r, h);
      else if (axis == 1) cap = std::make_unique<btCapsuleShape>(r, h);
      else cap = std::make_unique<btCapsuleShapeZ>(r, h);
      std::unique_ptr<btConvexShape> b;
      if (other == Other::Box) {
        auto box = std::make_unique<btBoxShape>(btVector3(rng.uniform(0.1f, 2), rng.uniform(0.1f, 2), rng.uniform(0.1f, 2)));
        box->setMargin(0.01f);
        b = std::move(box);
      } else if (other == Other::Sphere) {
        b = std::make_unique<btSphereShape>(rng.uniform(0.1f, 1));
      } else {
        b = std::make_unique<btCapsuleShape>(rng.uniform(0.1f, 0.8f), rng.uniform(0, 2));
      }
      const btTransform ta = rng.pose(0.2f), tb = rng.pose(1.8f);
      const float d = gjk_distance(*cap, ta, *b, tb);
      if (std::fabs(d - kTouchDistance) < 0.02f) continue;  // too near the edge to judge
      const bool expected = d <= kTouchDistance;
      (expected ? overlapping : apart)++;
      EXPECT_EQ(convex_overlap(*cap, ta, *b, tb), expected) << "case " << i << ", GJK distance " << d;
      EXPECT_EQ(convex_overlap(*b, tb, *cap, ta), expected) << "the other way round, case " << i;
    }
    EXPECT_GT(overlapping, 200);
    EXPECT_GT(apart, 200);
  }
}

// A pair whose bounds are apart is apart, whatever the parts; a compound's touching child is
// the one reported.
TEST(Overlap, CompoundsReportTheChildThatTouches) {
  btBoxShape small(btVector3(0.5f, 0.5f, 0.5f));
  btSphereShape ball(0.5f);
  btCompoundShape comp;
  comp.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-3, 0, 0)), &small);
  comp.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(3, 0, 0)), &ball);
  btCollisionObject a, b;
  a.setCollisionShape(&comp);
  btBoxShape target(btVector3(0.5f, 0.5f, 0.5f));
  b.setCollisionShape(&target);
  struct Case {
    float x;
    int child;  // -2: none
  };
  for (Case c : {Case{-3.9f, 0}, Case{3.9f, 1}, Case{0, -2}, Case{10, -2}}) {
    b.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, 0, 0)));
    int got = -2;
    object_overlaps(a, b, [&](int ca, int cb) {
      got = ca;
      EXPECT_EQ(cb, -1);
    });
    EXPECT_EQ(got, c.child) << "target at x " << c.x;
  }
}

}  // namespace
}  // namespace eng
