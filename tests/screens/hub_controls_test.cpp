// What the hubs' controls are wired to, pressed through the frame's input step: the level
// buttons of the main menu and their looks, the offers of the result screens and the video
// reward each asks for, the jump button and its key.
#include <gtest/gtest.h>

#include <string>

#include "ads/ads_caller_manager.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "platform/scene/active_ui.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_pointer.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

std::string sprite(test::TestGame& g, const std::string& path) {
  return g.find(path)->get_component<eng::Image>()->sprite;
}

TEST(MenuLevels, EachButtonLoadsItsOwnLevelAndStartsLocked) {
  test::TestGame g;
  g.load(0);
  auto* ui = g.component<UIManager>();
  ASSERT_TRUE(ui);
  ASSERT_EQ(ui->levelBtns.size(), 12u);
  // The hub opens button i with unlockSpretes[i]: every button needs one.
  ASSERT_EQ(ui->unlockSpretes.size(), ui->levelBtns.size());
  for (size_t i = 0; i < ui->levelBtns.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    eng::GameObject* b = ui->levelBtns[i].get();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name(), "Level" + n);
    EXPECT_EQ(b->get_component<eng::Image>()->sprite, ui->lockSpretes) << "locked until the first frame says";
    EXPECT_NE(ui->unlockSpretes[i], ui->lockSpretes);
    auto* button = b->get_component<eng::Button>();
    ASSERT_TRUE(button);
    ASSERT_EQ(button->onClick.size(), 1u);
    const eng::BoundCall& call = *button->onClick[0].call;
    EXPECT_EQ(call.op->name, "Load_Level");
    EXPECT_EQ(std::get<int>(call.arg), static_cast<int>(i + 1)) << b->name();
    EXPECT_EQ(call.target.get(), &ui->object());
    EXPECT_EQ(b->find_child("Number")->get_component<eng::Text>()->text, n);
  }
}

TEST(MenuLevels, CompletedLevelsOpenTheButtonsUpToTheNextOne) {
  for (int completed : {0, 1, 5, 11, 13}) {
    test::TestGame g;
    g.prefs().set_int(keys::CompletedLeves, completed);
    g.load(0);
    g.frame();
    g.press("PlayButton");
    const int open = std::min(completed + 1, 12);
    for (int n = 1; n <= 12; ++n)
      EXPECT_EQ(sprite(g, "Hub/Canvas/LevelSelectionMenu/Grid/Level" + std::to_string(n)),
                n <= open ? "level_open" : "level_locked")
          << "level " << n << " with " << completed << " completed";
    if (open < 12) {
      g.press("Level" + std::to_string(open + 1));
      EXPECT_TRUE(g.find("Hub/Canvas/LevelSelectionMenu")->active_self()) << completed;
      EXPECT_FALSE(g.find("Hub/Canvas/LoadingScreen")->active_self()) << completed;
    }
    // An open level loads behind the loading screen when this build holds its scene; one it
    // does not hold leaves the menu as it is rather than strand the player.
    const bool held = g.engine().assets().scene_file(open).has_value();
    g.press("Level" + std::to_string(open));
    EXPECT_EQ(g.find("Hub/Canvas/LoadingScreen")->active_self(), held) << completed;
    EXPECT_EQ(g.find("Hub/Canvas/LevelSelectionMenu")->active_self(), !held) << completed;
  }
}

// The offers of the result screens: the button shown asks for the video of its reward, and
// the watched video pays that reward.
struct Offer {
  const char* name;
  int lives;             // at the finish; -1: a game over instead
  const char* button;    // the offer's button
  bool AdsCallerManager::*flag;
  const char* key;       // the balance paid, or null
  int paid;              // its value after the video
  const char* label;     // a label that shows it
  const char* value;
};

TEST(ResultOffers, TheShownOfferAsksForItsOwnRewardAndTheVideoPaysIt) {
  for (const Offer& c : {
           Offer{"all lives: diamonds", 3, "DoubleDiamondsOffer", &AdsCallerManager::doubleDiamons,
                 keys::QuillbarDiamond, 6, "Hub/Canvas/LevelCompleted/LevelDiamondLabel", "6"},
           Offer{"a life lost: cash", 2, "DoubleCashOffer", &AdsCallerManager::doubleCash, keys::Cash, 20,
                 "Hub/Canvas/LevelCompleted/LevelCashLabel", "20"},
           Offer{"game over: a life", -1, "GetLifeButton", &AdsCallerManager::getFreeEnergy, nullptr, 0,
                 "Hub/Canvas/GameOnScreen/LivesLabel", "4"},
       }) {
    test::TestGame g;
    g.prefs().set_int(keys::FirstTime, 1);
    g.load(2);
    g.run_until(4.5);
    auto* ui = g.component<UIManager>();
    auto* ads = g.component<AdsCallerManager>();
    ASSERT_TRUE(ui && ads);
    if (c.lives > 0) {
      ui->lives = c.lives;
      g.component<GameManager>()->Level_Completed();
      g.run_until(15);
    } else {
      g.component<GameManager>()->Game_Over();
      g.run_until(7);
    }
    // Another request first: the offer's own must replace it.
    ads->set_pending(&AdsCallerManager::getCoins);
    g.press(c.button);
    EXPECT_TRUE(ads->*c.flag) << c.name;
    EXPECT_FALSE(ads->getCoins) << c.name;
    ads->Reward_Player();
    if (c.key) {
      EXPECT_EQ(g.prefs().get_int(c.key, 0), c.paid) << c.name;
    }
    EXPECT_EQ(g.find(c.label)->get_component<eng::Text>()->text, c.value) << c.name;
    if (c.lives > 0) {
      EXPECT_FALSE(g.find(std::string("Hub/Canvas/LevelCompleted/") + c.button)->active_self()) << c.name;
    } else {
      EXPECT_TRUE(g.find("Hub/Canvas/GameOnScreen")->active_self()) << c.name;
      EXPECT_TRUE(GameManager::gameStart) << c.name;
    }
  }
}

TEST(HudControls, TheJumpButtonHopsTheRunnerOffARunway) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(2);
  g.run_until(4.2);
  g.press("PlayField");  // leap off the first platform
  g.run_until(6.0);
  auto* mover = g.component<PlayerMover>();
  ASSERT_TRUE(mover->grounded);
  ASSERT_FALSE(mover->isOnWayPoint);
  g.clear_events();
  g.press("JumpButton");
  auto anims = g.events_of("anim");
  ASSERT_FALSE(anims.empty());
  EXPECT_EQ(anims[0]["clip"], "flip1");
  EXPECT_FALSE(mover->grounded) << "in the air";
  auto clicks = g.events_of("click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["path"], "Hub/Canvas/GameOnScreen/JumpButton");
}

// The window feeds touches and keys to the frame's input step: a touch on the play field
// reaches the hub's hold area through the UI's hit testing, Space clicks the jump button
// while it is shown, and a scene without a runner takes the same input without effect.
TEST(HudControls, TouchesHoldTheRunAndSpaceIsTheJumpButton) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  auto field = eng::locate_ui(g.engine(), "PlayField");
  ASSERT_TRUE(field);
  // Game time held: the runner stays where it stands while the input arrives, and the
  // run is on as after the count-down.
  g.engine().time().set_time_scale(0);
  g.frame();
  GameManager::gameStart = true;
  auto* mover = g.component<PlayerMover>();
  ASSERT_NE(mover, nullptr);
  mover->grounded = true;
  mover->jumping = false;
  mover->isOnWayPoint = false;
  g.engine().input().push_pointer({eng::PointerEvent::Down, field->first, field->second});
  g.frame();
  EXPECT_TRUE(mover->movePlayer);
  g.engine().input().push_pointer({eng::PointerEvent::Up, field->first, field->second});
  g.frame();
  EXPECT_FALSE(mover->movePlayer);

  mover->grounded = true;
  mover->jumping = false;
  mover->isOnWayPoint = false;
  g.clear_events();
  g.engine().input().push_key("Space");
  g.frame();
  EXPECT_FALSE(mover->grounded) << "off the ground: the jump took";
  bool flipped = false;
  for (auto& e : g.events_of("anim")) flipped |= e["clip"] == "flip1";
  EXPECT_TRUE(flipped);
  auto clicks = g.events_of("click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["path"], "Hub/Canvas/GameOnScreen/JumpButton");

  // The jump button hidden (as under the pause panel): Space jumps no more.
  mover->grounded = true;
  mover->jumping = false;
  mover->isOnWayPoint = false;
  g.find("Hub/Canvas/GameOnScreen/JumpButton")->set_active(false);
  g.clear_events();
  g.engine().input().push_key("Space");
  g.frame();
  EXPECT_TRUE(mover->grounded);
  EXPECT_TRUE(g.events_of("click").empty());

  g.load(0);
  g.frame();
  g.engine().input().push_key("Space");
  g.engine().input().push_pointer({eng::PointerEvent::Down, 1, 1});
  g.frame();
  EXPECT_TRUE(g.events_of("click").empty());
}

}  // namespace
