// The cues around the rules, on the first course and the menu: "GO!" as the run starts, the
// flash, shake and heart pop of a hit, the turned-down extra-life offer, the locked level's
// wobble, and the sounds of clicks, game over, the offer and rewards (none with sound off).
#include <gtest/gtest.h>

#include <string>

#include "core/game_manager.h"
#include "core/keys.h"
#include "platform/render/render.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

class FeedbackTest : public ::testing::Test {
 protected:
  // Only the preference is set here; each test loads its own scene afterwards, so the load already
  // sees it.
  void SetUp() override { game.prefs().set_int(keys::FirstTime, 1); }
  // soundOn is static and outlives the game, so a test that turns it off would silence the next
  // one; TearDown runs even after a failed assertion.
  void TearDown() override { UIManager::soundOn = true; }
  bool shown(const std::string& path) { return game.find("Hub/Canvas/" + path)->active_in_hierarchy(); }
  // Sound events also carry other operations, such as play and pause, so op is checked as well as
  // the clip.
  int one_shots(const std::string& clip) {
    int n = 0;
    for (auto& e : game.events_of("sound"))
      if (e["op"] == "one_shot" && e["clip"] == clip) ++n;
    return n;
  }
  test::TestGame game;
};

TEST_F(FeedbackTest, GoShowsAsTheRunStartsAndGoesAgain) {
  game.load(1);
  game.run_until(3.9);
  EXPECT_FALSE(shown("GameOnScreen/GoCue"));
  // The samples at 3.9 and 4.05 s bracket the start of the run, so a cue that comes before or
  // after that window fails.
  game.run_until(4.05);
  ASSERT_TRUE(GameManager::gameStart);
  EXPECT_TRUE(shown("GameOnScreen/GoCue"));
  game.run_until(5.0);
  EXPECT_FALSE(shown("GameOnScreen/GoCue"));
}

TEST_F(FeedbackTest, AHitFlashesShakesTheViewAndPopsTheHeartThenAllSettles) {
  game.load(1);
  game.run_until(4.5);
  auto* cam = game.component<eng::Camera>();
  eng::GameObject* heart = game.find("Hub/Canvas/GameOnScreen/LivesIcon");
  ASSERT_TRUE(cam && heart);
  // Calls the hit handler directly, so the test does not depend on where the runner meets a
  // hurdle.
  game.component<PlayerMover>()->Herdle_Collided();
  game.run_until(game.now() + 0.1);
  EXPECT_TRUE(shown("GameOnScreen/HitFlash"));
  EXPECT_GT(game.find("Hub/Canvas/GameOnScreen/HitFlash")->get_component<eng::Image>()->alpha, 0.1f);
  // The squared length ignores axis and sign; 1e-6 corresponds to an offset of 0.001.
  EXPECT_GT(cam->shake.x * cam->shake.x + cam->shake.y * cam->shake.y, 1e-6f) << "the view shakes";
  EXPECT_GT(heart->local_scale().x, 1.2f) << "the heart pops";
  eng::Vec3 before = cam->object().position();
  game.run_until(game.now() + 1.0);
  EXPECT_FALSE(shown("GameOnScreen/HitFlash"));
  EXPECT_FLOAT_EQ(cam->shake.x, 0);
  EXPECT_FLOAT_EQ(cam->shake.y, 0);
  EXPECT_NEAR(heart->local_scale().x, 1.0f, 1e-4f);
  // The shake is seen only: the camera's own place follows the runner as before.
  EXPECT_NEAR(cam->object().position().y, before.y, 0.5f);
}

TEST_F(FeedbackTest, NoThanksTurnsTheOfferDownAtOnceWithItsSounds) {
  game.load(1);
  game.run_until(4.5);
  auto* ui = game.component<UIManager>();
  // With one life left the hit ends the run, which is what brings up the offer.
  ui->lives = 1;
  game.component<PlayerMover>()->Herdle_Collided();
  game.run_until(game.now() + 2.5);
  ASSERT_TRUE(shown("GameOverMenu/GetLifePanel"));
  EXPECT_EQ(one_shots("game_over"), 1);
  EXPECT_EQ(one_shots("life_offer"), 1);
  game.clear_events();
  ui->No_Thanks_Btn();
  game.frame();
  EXPECT_FALSE(shown("GameOverMenu/GetLifePanel"));
  EXPECT_TRUE(shown("GameOverMenu/RestartPanel"));
  EXPECT_FALSE(ui->timerStarted) << "the offer's count-down stops";
}

TEST_F(FeedbackTest, ALockedLevelWobblesWithTheLockSoundAndComesToRest) {
  game.load(0);
  game.run_until(0.5);
  auto* ui = game.component<UIManager>();
  ui->Show_Level_SelMenu();
  game.frame();
  // Index 1 is level 2, since Load_Level counts from 1; with nothing completed only level 1 is
  // open.
  eng::GameObject* locked = ui->levelBtns.size() > 1 ? ui->levelBtns[1].get() : nullptr;
  ASSERT_TRUE(locked);
  ui->Load_Level(2);
  game.frame();
  EXPECT_EQ(one_shots("locked"), 1);
  // The wobble may be on either side of upright at this frame, hence the absolute value.
  EXPECT_GT(std::abs(locked->local_euler().z), 1.0f);
  game.run_until(game.now() + 1.0);
  EXPECT_NEAR(locked->local_euler().z, 0.0f, 1e-3f);
  EXPECT_EQ(game.engine().active_build_index(), 0) << "a locked level does not load";
}

TEST_F(FeedbackTest, ClicksAndRewardsAreHeardOnlyWithTheSoundOn) {
  game.load(1);
  game.run_until(4.5);
  auto* ui = game.component<UIManager>();
  game.clear_events();
  ui->Double_Diamond();
  game.frame();
  EXPECT_EQ(one_shots("reward"), 1) << "diamonds paid";
  auto* pause = game.find("Hub/Canvas/GameOnScreen/MenuButton")->get_component<eng::Button>();
  pause->click();
  EXPECT_EQ(one_shots("click"), 1);
  ui->Resume_Btn();
  UIManager::soundOn = false;
  // Drops the events from above; otherwise the earlier click would still be counted below.
  game.clear_events();
  // The balance changes only in the preferences, so a frame must run before the hub can react to
  // it.
  game.engine().prefs().set_int(keys::Cash, 500);
  game.frame();
  EXPECT_EQ(one_shots("coin"), 0) << "sound off";
  pause->click();
  EXPECT_EQ(one_shots("click"), 0) << "sound off";
}

}  // namespace
