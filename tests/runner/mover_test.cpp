// The runner's motion along the course: constant speed toward the current target, no tilt,
// the hop to the next waypoint, and the jumps' launch and landing state.
#include <gtest/gtest.h>

#include "core/game_manager.h"
#include "runner/course_markers.h"
#include "runner/player_mover.h"
#include "support/test_game.h"

namespace {

// A flat floor, the runner at the origin facing +x, and targets off to the side.
class MoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assets.copy_course_kit({"runner"});
    // The solid floor box is 1 high and centred at y -0.5, so its top is at y 0. The trigger sits
    // 0.55 above that centre, at 0.05, and reaches 0.15 either way, from -0.1 to 0.2: it pokes out
    // of the floor, so a runner standing on the top overlaps it.
    assets.write("scenes/01-flat.json", R"({"objects":[
      {"name":"Floor","tag":"Floor","position":[0,-0.5,0],"components":[
        {"type":"BoxCollider","size":[200,1,200]},
        {"type":"BoxCollider","isTrigger":true,"size":[200,0.3,200],"center":[0,0.55,0]}]},
      {"name":"T0","position":[30,1,40],"tag":"Target","components":[{"type":"Target"}]},
      {"name":"T1","position":[60,1,0],"tag":"Target","components":[{"type":"Target"}]},
      {"name":"T2","position":[90,1,0],"tag":"Target","components":[{"type":"Target"}]},
      {"name":"W0"},{"name":"W1"},{"name":"W2"},
      {"name":"Z0"},{"name":"Z1"},{"name":"Z2"},
      {"name":"Mover","components":[{"type":"PlayerMover","targets":["T0","T1","T2"],"wayPoints":["W0","W1","W2"],
        "zomiesPoint":["Z0","Z1","Z2"]}]},
      {"template":"runner"}
    ]})");
    game = std::make_unique<test::TestGame>(assets.root());
    game->load(1);
    // run_until takes an absolute game time, so this 0.5 is the zero the tests count from:
    // stopping at 1.5 means one second of motion.
    game->run_until(0.5);  // settles on the floor
    mover = game->component<PlayerMover>();
    runner = game->find("Runner");
    ASSERT_TRUE(mover && runner);
  }
  test::FixtureAssets assets;
  // Declared after assets so that it is destroyed first, while the assets object is still there.
  // mover and runner point into this game and are fetched again whenever SetUp replaces it.
  std::unique_ptr<test::TestGame> game;
  PlayerMover* mover = nullptr;
  eng::GameObject* runner = nullptr;
};

TEST_F(MoverTest, StandsStillWithoutAPress) {
  EXPECT_TRUE(mover->grounded) << "the floor's landing contact grounds the runner";
  eng::Vec3 p = runner->position();
  game->run_until(3);
  EXPECT_NEAR(runner->position().x, p.x, 1e-3);
  EXPECT_NEAR(runner->position().z, p.z, 1e-3);
}

TEST_F(MoverTest, AdvancesThreeUnitsPerSecondTowardTheTargetWithoutTilting) {
  // Set directly instead of through Button_Down, which on a waypoint would also launch a leap and
  // add its impulse to the measured distance.
  mover->movePlayer = true;
  eng::Vec3 start = runner->position();
  game->run_until(1.5);
  eng::Vec3 end = runner->position();
  eng::Vec3 d = end - start;
  // 1 s of game time = 50 steps of 3 × 0.02.
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 3.0, 0.02);
  // Toward (30, 40): a 3-4-5 direction.
  EXPECT_NEAR(d.x / 3.0, 0.6, 0.01);
  EXPECT_NEAR(d.z / 3.0, 0.8, 0.01);
  EXPECT_NEAR(end.y, start.y, 0.01) << "the target's height plays no part";
  EXPECT_NEAR(runner->up().y, 1.0, 1e-4) << "the runner never tilts";
}

TEST_F(MoverTest, TheTargetHopCarriesTheRunnerToTheNextSegment) {
  GameManager::gameStart = true;
  mover->movePlayer = true;
  // Called directly rather than by running to T0. It happens at 0.5 s, so the one-second block
  // ends at 1.5 s; the checks at 1.49 and 1.6 stand on either side of that.
  mover->Reached_To_Distination();
  EXPECT_EQ(mover->index, 1);
  EXPECT_FALSE(mover->movePlayer);
  EXPECT_FALSE(mover->grounded);
  EXPECT_TRUE(mover->reachedToWaypoint);
  eng::Vec3 v = mover->body()->velocity();
  EXPECT_NEAR(v.x, 6.5, 1e-3);
  EXPECT_NEAR(v.y, 4.0, 1e-3);
  // A press once landed starts the running clip, but the motion waits for the second to pass.
  game->run_until(1.45);
  EXPECT_TRUE(mover->grounded);
  // On a waypoint the press would leap with a new impulse. Clearing the flag makes it take the
  // running branch.
  mover->isOnWayPoint = false;
  mover->Button_Down();
  EXPECT_TRUE(mover->movePlayer);
  // Drop what is left of the hop's momentum: only the motion step could move it now.
  mover->body()->set_velocity({0, 0, 0});
  float x = runner->position().x;
  game->run_until(1.49);
  EXPECT_TRUE(mover->reachedToWaypoint);
  EXPECT_NEAR(runner->position().x, x, 0.01) << "blocked for 1 s after the hop";
  game->run_until(1.6);
  EXPECT_FALSE(mover->reachedToWaypoint);
  float x2 = runner->position().x;
  game->run_until(2.6);
  EXPECT_NEAR(runner->position().x - x2, 3.0, 0.05) << "toward T1, straight along +x";
}

TEST_F(MoverTest, TheJumpsLaunchWithTheirImpulsesAndLandOneSecondLater) {
  struct Case {
    const char* name;
    bool on_waypoint;
    bool use_jump_control;
    // Compared directly with the velocity just after the press, which works because the runner is
    // at rest before it. A zero y marks the case that launches nothing.
    eng::Vec3 impulse;
    bool moves_after;
  };
  for (Case c : {Case{"leap off a waypoint", true, false, {6, 4.5f, 0}, true},
                 Case{"hop", false, true, {5, 4, 0}, false},
                 Case{"jump control on a waypoint does nothing", true, true, {0, 0, 0}, false}}) {
    // A fresh game for each case, because the one before leaves the runner displaced. For the
    // first case this replaces the game that the framework's own SetUp call built.
    SetUp();
    GameManager::gameStart = true;
    mover->isOnWayPoint = c.on_waypoint;
    double t0 = game->now();
    if (c.use_jump_control) mover->Jump_Btn();
    else mover->Button_Down();
    eng::Vec3 v = mover->body()->velocity();
    EXPECT_NEAR(v.x, c.impulse.x, 1e-3) << c.name;
    EXPECT_NEAR(v.y, c.impulse.y, 1e-3) << c.name;
    EXPECT_EQ(mover->movePlayer, c.moves_after) << c.name;
    EXPECT_FALSE(mover->jumping) << c.name;
    // Without a launch there is no flight or landing to look at, so the remaining checks do not
    // apply.
    if (c.impulse.y == 0) continue;
    EXPECT_FALSE(mover->grounded) << c.name;
    game->run_until(t0 + 0.5);
    EXPECT_FALSE(mover->grounded) << c.name << ": in the air";
    EXPECT_GT(mover->body()->velocity().x, 1.0f) << c.name;
    game->run_until(t0 + 1.0);
    EXPECT_TRUE(mover->grounded) << c.name << ": the landing state";
    EXPECT_NEAR(mover->body()->velocity().x, 0, 1e-3) << c.name << ": the landing state drops the momentum";
  }
}

TEST_F(MoverTest, PressesDuringTheCountdownChangeNothingAndAReleaseStops) {
  GameManager::gameStart = false;
  // With gameStart false the press is dropped; the same call below, after the flag is set, starts
  // the run. isOnWayPoint is cleared in between so that the second press runs instead of leaping.
  mover->Button_Down();
  EXPECT_FALSE(mover->movePlayer);
  GameManager::gameStart = true;
  mover->isOnWayPoint = false;
  mover->Button_Down();
  EXPECT_TRUE(mover->movePlayer);
  auto* anim = runner->get_component<eng::Animation>();
  EXPECT_TRUE(anim->is_playing("running1"));
  mover->Button_Up();
  EXPECT_FALSE(mover->movePlayer);
  EXPECT_TRUE(anim->is_playing("idle1"));
  EXPECT_FALSE(anim->is_playing("running1"));
}

}  // namespace
