// A lift: a platform that sinks and rises on its own. The runner standing on it rides it
// (still on its platform, still grounded), and a leap off it clears the gap to the next runway
// only while it is up: at the bottom the leap falls short.
#include <gtest/gtest.h>

#include "core/game_manager.h"
#include "runner/player_mover.h"
#include "support/test_game.h"

namespace {

class LiftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assets.copy_course_kit({"runner", "lift", "runway", "target_marker"});
    // Up at y -0.5 (its top level with the runway's), down at -1.9, 1.5 s each way.
    assets.write("scenes/01-lift.json", R"({"objects":[
      {"template":"lift","name":"Lift","id":"lift","position":[0,-0.5,0],"params":{"low":-1.9,"time":1.5}},
      {"template":"runway","name":"Run","position":[8.25,-0.5,0],"params":{"length":8.5}},
      {"template":"target_marker","name":"T0","id":"t0","position":[12,1.2,0]},
      {"name":"Z0","id":"z0"},
      {"name":"PlayerRoot","position":[-2.75,0,0],"components":[{"type":"PlayerMover","targets":["t0"],
        "wayPoints":["lift"],"zomiesPoint":["z0"]}],"children":[{"template":"runner","position":[2.75,0,0]}]}
    ]})");
    game = std::make_unique<test::TestGame>(assets.root());
    game->load(1);
    mover = game->component<PlayerMover>();
    runner = game->find("PlayerRoot/Runner");
    lift = game->find("Lift");
    ASSERT_TRUE(mover && runner && lift);
  }
  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
  PlayerMover* mover = nullptr;
  eng::GameObject* runner = nullptr;
  eng::GameObject* lift = nullptr;
};

TEST_F(LiftTest, TheRunnerRidesItDownAndUp) {
  game->run_until(0.3);
  ASSERT_TRUE(mover->grounded);
  for (double t : {0.75, 1.5, 2.25, 3.0}) {
    game->run_until(t);
    EXPECT_NEAR(runner->position().y, lift->position().y + 0.5, 0.08) << "on the lift's top at " << t << " s";
    EXPECT_TRUE(mover->isOnWayPoint) << t << " s";
    EXPECT_TRUE(mover->grounded) << t << " s";
  }
  EXPECT_NEAR(game->find("Lift")->position().y, -0.5, 0.02) << "up again after 3 s";
}

TEST_F(LiftTest, ALeapClearsTheGapOnlyWhileTheLiftIsUp) {
  struct Case {
    double leap;
    bool lands;
  };
  // Up at 0, 3 and 6 s, at the bottom at 1.5 and 4.5 s.
  for (Case c : {Case{3.0, true}, Case{2.8, true}, Case{6.1, true}, Case{1.5, false}, Case{4.5, false}}) {
    SCOPED_TRACE(testing::Message() << "leap at " << c.leap << " s");
    SetUp();
    game->run_until(0.3);
    GameManager::gameStart = true;
    game->run_until(c.leap);
    mover->Button_Down();
    ASSERT_FALSE(mover->grounded) << "the press leaps";
    game->run_until(c.leap + 2.0);
    if (c.lands) {
      EXPECT_GT(runner->position().y, -0.3) << "on the runway";
      EXPECT_GT(runner->position().x, 4.5);
    } else {
      EXPECT_LT(runner->position().y, -1.0) << "short of the runway, into the gap";
    }
  }
}

}  // namespace

namespace {

TEST(LiftScene, ABrokenLiftIsRefusedNamingWhatIsWrong) {
  struct Case {
    const char* components;
    const char* path;
    const char* says;
  };
  for (Case c : {Case{R"({"type":"RigidBody","isKinematic":true},{"type":"MovingPlatform","axis":"w"})", "/components/1/axis",
                      "names no axis"},
                 Case{R"({"type":"RigidBody","isKinematic":true},{"type":"MovingPlatform","duration":0})",
                      "/components/1/duration", "must be above 0"},
                 Case{R"({"type":"MovingPlatform"})", "/components/0/type", "needs a kinematic RigidBody"},
                 Case{R"({"type":"RigidBody"},{"type":"MovingPlatform"})", "/components/1/type", "needs a kinematic RigidBody"}}) {
    SCOPED_TRACE(c.components);
    test::FixtureAssets assets;
    assets.write("scenes/01-lift.json", std::string(R"({"objects":[{"name":"P","components":[)") + c.components + "]}]}");
    test::TestGame game(assets.root());
    auto errors = game.engine().load_scene(1);
    ASSERT_EQ(errors.size(), 1u);
    const std::string text = errors[0].text();
    EXPECT_NE(text.find(std::string("/objects/0") + c.path), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

}  // namespace
