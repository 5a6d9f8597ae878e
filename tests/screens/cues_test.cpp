// The cues that teach the game's rules without changing them: a press held through the
// count-down (or over a hop) does not run, and "Tap to run" says so until the next press; a
// lost focus pauses without an ad while the pause button keeps its ad; a locked level says
// which level opens it.
#include <gtest/gtest.h>

#include "core/keys.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "runner/player_mover.h"
#include "screens/feedback.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

bool shown(test::TestGame& g, const std::string& path) {
  eng::GameObject* o = g.find(path);
  return o && o->active_in_hierarchy();
}

TEST(Cues, APressHeldThroughTheCountDownShowsTapToRunUntilTheNextPress) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(2);
  auto* hold = g.find("Hub/Canvas/GameOnScreen/PlayField")->get_component<eng::HoldArea>();
  ASSERT_TRUE(hold);
  const std::string cue = "Hub/Canvas/GameOnScreen/TapCue";
  g.run_until(2.0);
  hold->press();  // during the count-down: does nothing at GO
  g.run_until(3.5);
  EXPECT_FALSE(shown(g, cue)) << "no cue before the run starts";
  g.run_until(5.0);
  PlayerMover* m = PlayerMover::Instance();
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->movePlayer) << "the held press does not run (the rule stays)";
  EXPECT_TRUE(shown(g, cue)) << "standing with the finger down: the cue";
  float k = g.find(cue)->local_scale().x;
  g.run_until(5.2);
  EXPECT_NE(g.find(cue)->local_scale().x, k) << "it pulses";
  hold->release();
  g.frame();
  EXPECT_FALSE(shown(g, cue)) << "the finger is up: nothing to teach";
  hold->press();
  g.frame();
  EXPECT_TRUE(m->movePlayer);
  EXPECT_FALSE(shown(g, cue)) << "a new press runs and ends the cue";
}

TEST(Cues, AfterARestartTapToRunShowsWithoutAPressUntilTheNextOne) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(2);
  auto* hold = g.find("Hub/Canvas/GameOnScreen/PlayField")->get_component<eng::HoldArea>();
  const std::string cue = "Hub/Canvas/GameOnScreen/TapCue";
  g.run_until(5.0);
  PlayerMover* m = PlayerMover::Instance();
  ASSERT_TRUE(m);
  m->Herdle_Collided();  // knocked down: back on the platform 5 s later
  g.run_until(6.0);
  EXPECT_FALSE(shown(g, cue)) << "not while the runner is down";
  g.run_until(12.0);
  ASSERT_FALSE(m->attcked);
  EXPECT_TRUE(shown(g, cue)) << "back after the hit: the cue, with no finger down";
  hold->press();
  g.frame();
  EXPECT_FALSE(shown(g, cue)) << "the next press ends it";
  hold->release();
  g.frame();
  EXPECT_FALSE(shown(g, cue)) << "and it stays gone";
}

TEST(Cues, LosingFocusPausesWithoutTheAdThePauseButtonKeepsIt) {
  for (bool button : {false, true}) {
    test::TestGame g(test::TestGame::online("finish"));
    g.prefs().set_int(keys::FirstTime, 1);
    g.load(2);
    g.run_until(5.0);
    g.clear_events();
    if (button) UIManager::Instance()->Pause_Btn();
    else UIManager::Instance()->Focus_Changed(false);
    g.frame();
    EXPECT_EQ(g.engine().time().time_scale(), 0.0) << (button ? "the pause button" : "focus loss") << " pauses";
    EXPECT_TRUE(shown(g, "Hub/Canvas/PauseMenu"));
    bool ad = false;
    for (auto& e : g.events_of("ad"))
      if (e["op"].get<std::string>().find("show") != std::string::npos) ad = true;
    EXPECT_EQ(ad, button) << (button ? "the pause button asks for its ad" : "focus loss shows no ad");
  }
}

TEST(Cues, ALockedLevelSaysWhichLevelOpensIt) {
  test::TestGame g;
  g.load(0);
  g.frame();
  UIManager::Instance()->Show_Level_SelMenu();
  g.frame();
  const std::string hint = "Hub/Canvas/LevelSelectionMenu/LockedHint";
  EXPECT_FALSE(shown(g, hint));
  UIManager::Instance()->Load_Level(4);
  g.frame();
  ASSERT_TRUE(shown(g, hint));
  EXPECT_EQ(g.find(hint)->get_component<eng::Text>()->text, "Finish level 3");
  g.run_until(g.now() + 2.5);
  EXPECT_FALSE(shown(g, hint)) << "the hint goes after a while";
}

}  // namespace
