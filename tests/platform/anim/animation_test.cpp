// The animation player: poses sampled from keyframe clips on the object and its parts at
// chosen times, loops that wrap, clips that hold their last pose, layers and exclusive play.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/animation.h"
#include "support/test_game.h"

namespace {

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "swing": the object turns 0 → 90 → 0 about y over a second, its arm rises 2 units.
    assets.write("clips/swing.json", R"({"length":1,"loop":true,"layer":0,"tracks":[
      {"path":"","rotation":[[0,0,0,0],[0.5,0,90,0],[1,0,0,0]]},
      {"path":"Arm","position":[[0,0,0,0],[1,0,2,0]]}]})");
    // "raise": the arm tips 30° about x in half a second and stays, on its own layer.
    assets.write("clips/raise.json", R"({"length":0.5,"loop":false,"layer":1,"tracks":[
      {"path":"Arm","rotation":[[0,0,0,0],[0.25,10,0,0],[0.25,20,0,0],[0.5,30,0,0]]}]})");
    assets.write("clips/still.json", R"({"length":1,"tracks":[{"path":"Arm","position":[[0,0,5,0]]}]})");
    assets.write("scenes/01-a.json", R"({"objects":[{"name":"Body","components":[
      {"type":"Animation","clips":["swing","raise","still"],"defaultClip":"swing"}],
      "children":[{"name":"Arm","position":[1,0,0]}]},
      {"name":"Twin","components":[{"type":"Animation","clips":["swing"]}],
      "children":[{"name":"Arm","position":[1,0,0]}]}]})");
    game = std::make_unique<test::TestGame>(assets.root());
    game->load(1);
    game->frame();
    anim = game->component<eng::Animation>();
    body = game->find("Body");
    arm = game->find("Body/Arm");
    ASSERT_TRUE(anim && body && arm);
  }
  // Runs until the frame at `t` seconds since the load (a whole number of frames).
  void at(double t) { game->run_until(t + 1e-6); }
  float yaw() const {
    float y = body->local_euler().y;
    return y > 180 ? y - 360 : y;
  }

  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
  eng::Animation* anim = nullptr;
  eng::GameObject* body = nullptr;
  eng::GameObject* arm = nullptr;
};

TEST_F(AnimationTest, PosesFollowTheKeysAndTheLoopWraps) {
  struct Case {
    double t;
    float yaw, arm_y;
  };
  // Forward through the first pass, then the second pass after the wrap, where every
  // track's search starts over from its first keys.
  for (Case c : {Case{0.25, 45, 0.5f}, Case{0.5, 90, 1}, Case{0.75, 45, 1.5f}, Case{1.25, 45, 0.5f},
                 Case{1.5, 90, 1}, Case{2.1, 18, 0.2f}}) {
    at(c.t);
    EXPECT_NEAR(yaw(), c.yaw, 0.05f) << "t " << c.t;
    EXPECT_NEAR(arm->local_position().y, c.arm_y, 1e-3f) << "t " << c.t;
    EXPECT_NEAR(arm->local_position().x, 0, 1e-6f) << "the track sets the whole local position";
  }
  EXPECT_TRUE(anim->is_playing("swing"));
}

TEST_F(AnimationTest, ObjectsPlayingOneClipOutOfStepEachGetTheirOwnPose) {
  eng::GameObject* twin = game->find("Twin");
  auto* twin_anim = twin->get_component<eng::Animation>();
  at(0.25);
  ASSERT_TRUE(twin_anim->play("swing"));
  at(0.5);  // the body at 0.5 s into the clip, the twin at 0.25 s
  EXPECT_NEAR(yaw(), 90, 0.05f);
  EXPECT_NEAR(twin->local_euler().y, 45, 0.05f);
  EXPECT_NEAR(twin->find_child("Arm")->local_position().y, 0.5f, 1e-3f);
  EXPECT_NEAR(arm->local_position().y, 1, 1e-3f);
  at(0.75);
  EXPECT_NEAR(yaw(), 45, 0.05f);
  EXPECT_NEAR(twin->local_euler().y, 90, 0.05f);
}

TEST_F(AnimationTest, AClipThatDoesNotLoopHoldsItsLastPoseAndEnds) {
  at(0.5);
  ASSERT_TRUE(anim->play("raise", eng::Animation::Mode::Layer));
  // Another layer: the swing goes on beside it.
  EXPECT_EQ(anim->playing(), (std::vector<std::string>{"swing", "raise"}));
  at(0.5 + 0.15);
  EXPECT_NEAR(arm->local_euler().x, 6, 0.05f);
  at(0.5 + 0.35);  // past the two keys at the same time: the later one leads on
  EXPECT_NEAR(arm->local_euler().x, 24, 0.05f);
  at(2.0);
  EXPECT_NEAR(arm->local_euler().x, 30, 0.05f);
  EXPECT_FALSE(anim->is_playing("raise"));
  EXPECT_TRUE(anim->is_playing("swing"));
}

TEST_F(AnimationTest, ExclusivePlayStopsTheOthersAndAPlayingClipGoesOn) {
  at(0.25);
  ASSERT_TRUE(anim->play("swing"));  // already playing: not restarted
  at(0.5);
  EXPECT_NEAR(yaw(), 90, 0.05f);
  ASSERT_TRUE(anim->play("still"));
  EXPECT_EQ(anim->playing(), (std::vector<std::string>{"still"}));
  EXPECT_NEAR(arm->local_position().y, 5, 1e-6f);  // a single key holds throughout
  at(1.0);
  // The stopped swing gives back what it drove: the body turns back to its rest pose
  // (still leaves it alone), where a cut-short clip used to leave it turned for good.
  EXPECT_NEAR(yaw(), 0, 0.05f);
  EXPECT_FALSE(anim->play("moonwalk"));
}

}  // namespace

namespace {

// Two engines in one process (tests, benches) read their clips each for itself and sample
// them each into its own poses: a clip file changed between the two is seen by the second
// only, and the first plays on with what it read, frame by frame beside the second.
TEST_F(AnimationTest, TwoEnginesInOneProcessKeepTheirOwnClipsAndPoses) {
  at(0.25);
  assets.write("clips/swing.json", R"({"length":1,"loop":true,"layer":0,"tracks":[
      {"path":"","rotation":[[0,0,0,0],[0.5,0,60,0],[1,0,0,0]]},
      {"path":"Arm","position":[[0,0,0,0],[1,0,8,0]]}]})");
  auto second = std::make_unique<test::TestGame>(assets.root());
  second->load(1);
  second->frame();
  eng::GameObject* arm2 = second->find("Body/Arm");
  ASSERT_TRUE(arm2);
  for (double t : {0.5, 0.75, 1.1}) {
    at(t);
    second->run_until(t - 0.25 + 1e-6);  // the second started a quarter second later
    EXPECT_NEAR(arm->local_position().y, 2 * std::fmod(t, 1.0), 1e-3f) << "the first engine's clip, t " << t;
    EXPECT_NEAR(arm2->local_position().y, 8 * std::fmod(t - 0.25, 1.0), 1e-3f) << "the second's, t " << t;
  }
  // A third engine made once the first is gone reads the file as it is now, too.
  game.reset();
  second.reset();
  assets.write("clips/swing.json", R"({"length":1,"loop":true,"layer":0,"tracks":[
      {"path":"Arm","position":[[0,0,0,0],[1,0,4,0]]}]})");
  test::TestGame third(assets.root());
  third.load(1);
  third.run_until(0.5 + 1e-6);
  EXPECT_NEAR(third.find("Body/Arm")->local_position().y, 2.0f, 1e-3f);
}

}  // namespace

// With nothing drawing or writing out the parts (a headless run), a clip poses only what
// physics sees, exactly as it would with everything posed, and keeps its time for the rest:
// once the parts are looked at again they take the clip's pose at that time.
TEST(AnimationPoses, UnseenPartsWaitWhilePhysicsSeenOnesFollowTheClip) {
  test::FixtureAssets assets;
  assets.write("clips/swing.json", R"({"length":1,"loop":true,"layer":0,"tracks":[
    {"path":"","rotation":[[0,0,0,0],[0.5,0,90,0],[1,0,0,0]]},
    {"path":"Arm","position":[[0,0,0,0],[1,0,2,0]]},
    {"path":"Hand","position":[[0,0,0,0],[1,0,3,0]]}]})");
  assets.write("scenes/01-a.json", R"({"objects":[{"name":"Body","components":[
    {"type":"Animation","clips":["swing"],"defaultClip":"swing"}],
    "children":[{"name":"Arm","position":[1,0,0]},
                {"name":"Hand","position":[2,0,0],"components":[{"type":"BoxCollider","isTrigger":true}]}]}]})");
  auto run = [&](bool shown) {
    auto game = std::make_unique<test::TestGame>(assets.root());
    game->engine().set_poses_shown(shown);
    game->load(1);
    game->frame();
    game->run_until(0.75 + 1e-6);
    return game;
  };
  auto drawn = run(true), headless = run(false);
  const eng::GameObject* hand = headless->find("Body/Hand");
  EXPECT_EQ(hand->local_position().y, drawn->find("Body/Hand")->local_position().y) << "a collider's part is posed as ever";
  EXPECT_EQ(headless->find("Body")->local_rotation().y, drawn->find("Body")->local_rotation().y);
  EXPECT_NEAR(drawn->find("Body/Arm")->local_position().y, 1.5f, 1e-3f);
  EXPECT_EQ(headless->find("Body/Arm")->local_position().y, 0) << "a part nobody looks at is left at rest";
  headless->engine().set_poses_shown(true);
  headless->frame();
  drawn->frame();
  EXPECT_EQ(headless->find("Body/Arm")->local_position().y, drawn->find("Body/Arm")->local_position().y)
      << "looked at again, the part has the clip's pose at the clip's time";
}
