// The landing state belongs to the latest launch: a leap pressed just after a flag hop has
// touched down must carry the runner over the gap, however soon after touchdown it comes,
// while a jump on its own still has its momentum dropped 1 s after its launch.
#include <gtest/gtest.h>

#include "core/game_manager.h"
#include "runner/player_mover.h"
#include "support/test_game.h"

namespace {

// Platform, runway with a flag, the next platform, a 2-unit gap, the last runway: the shape of
// every segment change of the courses.
class LandingTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assets.copy_course_kit({"runner", "waypoint", "runway", "target_marker"});
    assets.write("scenes/01-hop.json", R"({"objects":[
      {"template":"waypoint","name":"WP0","id":"wp0","position":[0,-0.5,0]},
      {"template":"runway","name":"Run0","position":[9,-0.5,0],"params":{"length":10}},
      {"template":"target_marker","name":"T0","id":"t0","position":[13.5,1.2,0]},
      {"template":"waypoint","name":"WP1","id":"wp1","position":[19,-0.5,0],"params":{"length":5}},
      {"template":"runway","name":"Run1","position":[30.25,-0.5,0],"params":{"length":13.5}},
      {"template":"target_marker","name":"T1","id":"t1","position":[35.5,1.2,0]},
      {"name":"Z0","id":"z0"},{"name":"Z1","id":"z1"},
      {"name":"PlayerRoot","position":[-2.75,0,0],"components":[{"type":"PlayerMover","targets":["t0","t1"],
        "wayPoints":["wp0","wp1"],"zomiesPoint":["z0","z1"]}],"children":[{"template":"runner","position":[2.75,0,0]}]}
    ]})");
    game = std::make_unique<test::TestGame>(assets.root());
    game->load(1);
    game->run_until(0.5);
    mover = game->component<PlayerMover>();
    runner = game->find("PlayerRoot/Runner");
    ASSERT_TRUE(mover && runner);
    ASSERT_TRUE(mover->grounded);
    GameManager::gameStart = true;
  }

  // Leaps off the first platform and runs to the flag; returns the hop's time (the hop's frame),
  // with the runner in the air toward the second platform.
  double run_to_the_flag() {
    mover->Button_Down();
    for (int f = 0; f < 60 * 8 && mover->index == 0; ++f) game->frame();
    EXPECT_EQ(mover->index, 1) << "the flag was reached";
    return game->now();
  }

  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
  PlayerMover* mover = nullptr;
  eng::GameObject* runner = nullptr;
};

TEST_F(LandingTimerTest, ALeapPressedAnyTimeAfterTouchdownCrossesTheGap) {
  // Press times after the flag hop's touchdown on the second platform. The first ones fall in
  // the last ~0.22 s of the hop's own second: its landing state used to drop the leap.
  for (double after : {0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.35, 0.6, 1.2}) {
    SCOPED_TRACE(testing::Message() << "press " << after << " s after touchdown");
    SetUp();
    const double hop = run_to_the_flag();
    while (!mover->grounded && game->now() < hop + 1.5) game->frame();
    const double touchdown = game->now();
    ASSERT_LT(touchdown - hop, 0.95) << "the hop touches down before its landing state";
    ASSERT_TRUE(mover->isOnWayPoint);
    game->run_until(touchdown + after);
    mover->Button_Down();
    const double leap = game->now();
    ASSERT_FALSE(mover->grounded) << "the press leaps";
    // The hop's landing state is due 1 s after the hop: the leap keeps going through it.
    game->run_until(std::max(leap, hop + 1.0) + 0.05);
    if (leap < hop + 1.0) {
      EXPECT_GT(mover->body()->velocity().x, 3.0f) << "the leap's momentum survives the hop's landing time";
    }
    game->run_until(leap + 2.5);
    EXPECT_GT(runner->position().y, -0.5) << "landed on the last runway, not in the gap";
    EXPECT_GT(runner->position().x, 23.5) << "across the gap";
  }
}

TEST_F(LandingTimerTest, AHopOnItsOwnStillHasItsMomentumDroppedOneSecondAfterLaunch) {
  // The flag hop alone: still moving fast just before its landing state, stopped by it.
  const double hop = run_to_the_flag();
  game->run_until(hop + 0.98);
  ASSERT_GT(mover->body()->velocity().x, 3.0f) << "the hop still flies before its landing state";
  game->run_until(hop + 1.0);
  EXPECT_TRUE(mover->grounded);
  EXPECT_NEAR(mover->body()->velocity().x, 0, 1e-3) << "its own landing state zeroes it";
}

}  // namespace
