// The ground's friction: a box sent sliding along a floor stops where a friction of 0.6
// between them stops it, d = v² / (2 · 0.6 · g), and stays there.
#include <gtest/gtest.h>

#include "physics_scene.h"

namespace {

TEST(GroundFriction, ASlidingBoxStopsWhereFrictionPointSixStopsIt) {
  eng::test::PhysicsScene s;
  s.floor(0);
  eng::GameObject* box = s.object("Box", {0, 0.5f, 0});
  s.box(box);
  eng::RigidBody* rb = s.body(box);
  s.go_live();
  s.step(25);  // settled on the floor
  const float x0 = box->position().x;
  const float v0 = 3.0f;
  rb->set_velocity({v0, 0, 0});
  s.step(100);
  const float want = v0 * v0 / (2 * 0.6f * 9.81f);  // 0.76 units
  EXPECT_NEAR(box->position().x - x0, want, 0.08f) << "slid " << box->position().x - x0;
  EXPECT_NEAR(rb->velocity().x, 0, 0.02f) << "at rest";
  EXPECT_NEAR(box->position().y, 0.5f, 0.02f) << "slid, not tipped";
}

}  // namespace
