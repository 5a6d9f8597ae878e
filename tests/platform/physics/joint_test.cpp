// Ball joints hold two bodies together at a point: a limb hangs from a held torso, and a
// joined rag doll falls as one body.
#include <gtest/gtest.h>

#include "platform/physics/physics.h"
#include "physics_scene.h"

namespace eng::test {

TEST(Joints, ALimbHangsFromItsAnchorAndLetsGoWhenHidden) {
  PhysicsScene ps;
  GameObject* torso = ps.object("Torso", {0, 5, 0});
  ps.box(torso, {0.5f, 0.6f, 0.3f});
  ps.body(torso, 3)->isKinematic = true;  // held in the air
  GameObject* arm = ps.object("Arm", {0.4f, 5, 0});
  ps.box(arm, {0.16f, 0.6f, 0.16f});
  ps.body(arm, 0.5f);
  auto* j = ps.add<Joint>(arm);
  j->connectedBody = torso->ref();
  j->anchor = {0, 0.3f, 0};  // the shoulder: the top of the arm
  ps.go_live();
  ps.step(100);
  EXPECT_EQ(ps.physics().joint_count(), 1u);
  // The shoulder stays where it was; the arm hangs below it instead of falling away.
  Vec3 shoulder = arm->transform_point({0, 0.3f, 0});
  EXPECT_NEAR(shoulder.x, 0.4f, 0.05f);
  EXPECT_NEAR(shoulder.y, 5.3f, 0.05f);
  EXPECT_GT(arm->position().y, 4.5f);
  arm->set_active(false);
  ps.step();
  EXPECT_EQ(ps.physics().joint_count(), 0u);
  arm->set_active(true);
  ps.step();
  EXPECT_EQ(ps.physics().joint_count(), 1u);
}

TEST(Joints, DestroyingOneBodyTakesItsConstraintAlong) {
  PhysicsScene ps;
  GameObject* a = ps.object("A", {0, 2, 0});
  ps.box(a);
  ps.body(a);
  GameObject* b = ps.object("B", {1, 2, 0});
  ps.box(b);
  ps.body(b);
  ps.add<Joint>(b)->connectedBody = a->ref();
  ps.go_live();
  ps.step(5);
  ASSERT_EQ(ps.physics().joint_count(), 1u);
  ps.scene().destroy(a);
  ps.step(5);  // the sanitizer build watches for a constraint left on a freed body
  EXPECT_EQ(ps.physics().joint_count(), 0u);
}

}  // namespace eng::test
