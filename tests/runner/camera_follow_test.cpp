// The follow camera, headless from the objects' poses: once settled it stands at the runner's
// position plus its offsets (x + xDiffrence, yDiffrence, z − zDiffrence), and follows a move.
#include <gtest/gtest.h>

#include "core/keys.h"
#include "runner/camera_script.h"
#include "support/test_game.h"

namespace {

void expect_at_offsets(test::TestGame& g, const char* when) {
  auto* cam = g.component<CameraScript>();
  ASSERT_TRUE(cam);
  eng::GameObject* runner = g.find("PlayerRoot/Runner");
  ASSERT_TRUE(runner);
  const eng::Vec3 r = runner->position(), c = cam->object().position();
  EXPECT_NEAR(c.x, r.x + cam->xDiffrence, 0.02f) << when;
  EXPECT_NEAR(c.y, cam->yDiffrence, 0.02f) << when;
  EXPECT_NEAR(c.z, r.z - cam->zDiffrence, 0.02f) << when;
}

TEST(FollowCamera, SettlesAtTheRunnersPositionPlusItsOffsetsAndFollowsAMove) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  g.run_until(3.5);  // the count-down: the runner stands on the first platform
  expect_at_offsets(g, "on the first platform");
  // The runner carried 6 units along and 1 across: the camera glides after it and settles.
  eng::GameObject* runner = g.find("PlayerRoot/Runner");
  eng::Vec3 p = runner->position();
  runner->set_position({p.x + 6, p.y, p.z + 1});
  g.frame();
  auto* cam = g.component<CameraScript>();
  EXPECT_GT(std::abs(cam->object().position().x - (p.x + 6 + cam->xDiffrence)), 0.5f) << "a glide, not a jump";
  g.run_until(g.now() + 4);
  expect_at_offsets(g, "after the move");
}

}  // namespace
