// The hub's level flow in a level scene: the completion rewards and their screen, doubling,
// the pause, and what a second completion does.
#include <gtest/gtest.h>

#include <climits>

#include "ads/ads_caller_manager.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

// Each test starts 4.5 s into the first course, about half a second after the run begins, with
// both balances still at zero.
class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.prefs().set_int(keys::FirstTime, 1);
    game.load(1);
    game.run_until(4.5);
    ui = game.component<UIManager>();
    gm = game.component<GameManager>();
    ads = game.component<AdsCallerManager>();
    // A fatal failure in SetUp keeps the test body from running, so the tests use these pointers
    // unchecked.
    ASSERT_TRUE(ui && gm && ads);
  }
  bool shown(const std::string& path) { return game.find(path)->active_in_hierarchy(); }
  std::string text(const std::string& path) { return game.find(path)->get_component<eng::Text>()->text; }

  test::TestGame game;
  UIManager* ui = nullptr;
  GameManager* gm = nullptr;
  AdsCallerManager* ads = nullptr;
};

TEST_F(FlowTest, TheFinishPaysAtOnceAndShowsTheCompletionScreenTenSecondsLater) {
  gm->Level_Completed();
  EXPECT_EQ(game.prefs().get_int(keys::Cash, 0), 10);
  EXPECT_EQ(game.prefs().get_int(keys::QuillbarDiamond, 0), 3);
  EXPECT_EQ(text("Hub/Canvas/GameOnScreen/CashLabel"), "10");
  EXPECT_EQ(text("Hub/Canvas/LevelCompleted/LevelDiamondLabel"), "3");
  // The delay counts from the finish; sampling at 9.9 and 10.0 s pins the screen's appearance to
  // that last tenth of a second.
  double t = game.now();
  game.run_until(t + 9.9);
  EXPECT_FALSE(shown("Hub/Canvas/LevelCompleted"));
  game.run_until(t + 10.0);
  EXPECT_TRUE(shown("Hub/Canvas/LevelCompleted"));
  EXPECT_FALSE(shown("Hub/Canvas/GameOnScreen"));
  EXPECT_TRUE(shown("Hub/Canvas/LevelCompleted/DoubleDiamondsOffer")) << "all three lives: the first offer";
  EXPECT_FALSE(shown("Hub/Canvas/LevelCompleted/DoubleCashOffer"));
  // A second completion in the same scene grants nothing.
  ui->Level_Completed();
  // A second payment would have made this 20.
  EXPECT_EQ(game.prefs().get_int(keys::Cash, 0), 10);
}

// One game at a time: the hub and the ad manager are singletons.
TEST(Rewards, DoublingPaysTheRewardOnceMoreAndHidesTheOffers) {
  // cash and diamonds are the final balances, the finish's reward plus the doubling; offer is the
  // hub method to call, held as a member pointer so that one loop can drive both offers.
  struct Case {
    const char* name;
    void (UIManager::*offer)();
    int lives;
    int cash, diamonds;
    const char* label;
    const char* label_value;
  };
  // Three lives pay 10 cash and 3 diamonds, so doubling the diamonds gives 3 + 3 = 6 and leaves
  // the cash at 10, while doubling the cash gives 10 + 10 = 20 and leaves 3 diamonds. One life
  // pays 1 diamond, doubled to 2.
  for (Case c : {Case{"diamonds", &UIManager::Double_DiamondBtn, 3, 10, 6, "LevelDiamondLabel", "6"},
                 Case{"cash", &UIManager::Double_CashBtn, 3, 20, 3, "LevelCashLabel", "20"},
                 Case{"diamonds with one life", &UIManager::Double_DiamondBtn, 1, 10, 2, "LevelDiamondLabel", "2"}}) {
    // Built afresh in each pass, so the last game is destroyed first and the balances start from
    // zero again.
    test::TestGame g;
    g.prefs().set_int(keys::FirstTime, 1);
    g.load(1);
    g.run_until(4.5);
    auto* u = g.component<UIManager>();
    u->lives = c.lives;
    g.component<GameManager>()->Level_Completed();
    // The finish comes at 4.5 s and its screen 10 s later, so by 15 s the offers are up.
    g.run_until(15);
    (u->*c.offer)();
    // The offer only asks for its reward; this call plays the part of the watched video and pays
    // it.
    g.component<AdsCallerManager>()->Reward_Player();
    EXPECT_EQ(g.prefs().get_int(keys::Cash, 0), c.cash) << c.name;
    EXPECT_EQ(g.prefs().get_int(keys::QuillbarDiamond, 0), c.diamonds) << c.name;
    EXPECT_EQ(g.find(std::string("Hub/Canvas/LevelCompleted/") + c.label)->get_component<eng::Text>()->text,
              c.label_value)
        << c.name;
    EXPECT_FALSE(g.find("Hub/Canvas/LevelCompleted/DoubleDiamondsOffer")->active_self()) << c.name;
    EXPECT_FALSE(g.find("Hub/Canvas/LevelCompleted/DoubleCashOffer")->active_self()) << c.name;
  }
}

TEST_F(FlowTest, BalancesSaturateInsteadOfWrappingAround) {
  // 10 more cash would pass INT_MAX by 5, so the sum must stop at the limit; the diamonds start
  // there already.
  game.prefs().set_int(keys::Cash, INT_MAX - 5);
  game.prefs().set_int(keys::QuillbarDiamond, INT_MAX);
  gm->Level_Completed();
  EXPECT_EQ(game.prefs().get_int(keys::Cash, 0), INT_MAX);
  EXPECT_EQ(game.prefs().get_int(keys::QuillbarDiamond, 0), INT_MAX);
  ui->Reward_OnVideo(20, 10);
  EXPECT_EQ(game.prefs().get_int(keys::Cash, 0), INT_MAX);
  // The low end clamps too: INT_MIN - 1 stays at INT_MIN.
  EXPECT_EQ(saturating_add(INT_MIN, -1), INT_MIN);
}

TEST_F(FlowTest, PauseFreezesTheRunAndResumeGoesOnWhereItStood) {
  ui->Hide_ButtonDown();  // leap off the first platform
  game.run_until(5.0);
  eng::GameObject* runner = game.find("PlayerRoot/Runner");
  eng::Vec3 before = runner->position();
  ui->Pause_Btn();
  EXPECT_EQ(game.engine().time().time_scale(), 0.0f);
  EXPECT_TRUE(shown("Hub/Canvas/PauseMenu"));
  auto sounds = game.events_of("sound");
  EXPECT_EQ(sounds.back()["op"], "pause");
  // This is game time, which a time scale of 0 stops; the clock that run_until follows still
  // advances, so the wait to 9.0 ends.
  double gt = game.engine().time().time();
  game.run_until(9.0);
  EXPECT_EQ(runner->position(), before);
  EXPECT_EQ(game.engine().time().time(), gt);
  ui->Resume_Btn();
  EXPECT_EQ(game.engine().time().time_scale(), 1.0f);
  EXPECT_TRUE(shown("Hub/Canvas/GameOnScreen"));
  EXPECT_EQ(game.events_of("sound").back()["op"], "play");
  game.run_until(9.5);
  EXPECT_NE(runner->position().x, before.x);
}

TEST_F(FlowTest, ResumingWithTheSoundOffLeavesTheMusicPaused) {
  ui->SoundBtn();
  EXPECT_FALSE(UIManager::soundOn);
  ui->Pause_Btn();
  // Counted after the pause, so the pause's own events are included and any growth comes from
  // resuming.
  size_t n = game.events_of("sound").size();
  ui->Resume_Btn();
  EXPECT_EQ(game.events_of("sound").size(), n) << "no play while the sound is off";
  ui->Play_PlayerJump();
  EXPECT_EQ(game.events_of("sound").size(), n) << "effects are silent too";
}

}  // namespace

namespace {

// Past the last level the build holds, "next" plays the same level again (as after level 12)
// rather than leaving the player on the loading screen.
TEST(NextLevel, AfterTheLastLevelHeldTheSameLevelLoadsAgain) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  // Starting at 1 keeps the menu's scene 0 from being chosen.
  int last = 1;  // the highest level the build holds (the shop's scene comes after them)
  for (int i : g.engine().assets().scene_indices())
    if (i <= 12) last = std::max(last, i);
  g.load(last);
  g.run_until(1);
  g.component<UIManager>()->Next_Btn();
  EXPECT_TRUE(g.find("Hub/Canvas/LoadingScreen")->active_self());
  // The loading screen is up as soon as Next_Btn returns, while the load itself follows later, so
  // the test gives it 2.1 s.
  g.run_until(3.1);
  auto scenes = g.events_of("scene");
  // One event for the first load and one for the reload, so scenes[1] is the level Next_Btn led
  // to.
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["index"], last);
  EXPECT_FALSE(g.find("Hub/Canvas/LoadingScreen")->active_self()) << "a fresh level, not the loading screen";
}

}  // namespace
