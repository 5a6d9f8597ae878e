// The level start: the count-down steps, sounds and pictures to the frame, then the run
// or the tutorial.
#include <gtest/gtest.h>

#include "core/game_manager.h"
#include "core/keys.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

// One recorded event cut down to its game time and a short label, so an expected timeline can be
// written as a plain table and compared entry by entry.
struct Timed {
  double t;
  std::string what;
};

// Walks the whole trace from the start and keeps the recorded order, so events sharing a game time
// must also come in the expected sequence. Sounds count only as one-shots, which leaves out the
// music's pause; the ComeDown object being hidden at 4 s becomes {4.0, "shown 0"}.
std::vector<Timed> countdown_events(const test::TestGame& g) {
  std::vector<Timed> out;
  for (auto& e : g.events()) {
    double t = e["gt"].get<double>();
    if (e["ev"] == "log" && e["text"] == "Called") out.push_back({t, "Called"});
    if (e["ev"] == "sound" && e["op"] == "one_shot") out.push_back({t, "sound " + e["clip"].get<std::string>()});
    if (e["ev"] == "sprite" && e["object"] == "ComeDown") out.push_back({t, "picture " + e["value"].get<std::string>()});
    if (e["ev"] == "active" && e["object"] == "ComeDown") out.push_back({t, std::string("shown ") + (e["value"].get<bool>() ? "1" : "0")});
    if (e["ev"] == "active" && e["object"] == "TutorialScreen") out.push_back({t, std::string("tutorial ") + (e["value"].get<bool>() ? "1" : "0")});
  }
  return out;
}

TEST(Countdown, TimelineToTheFrameThenTheRunStarts) {
  test::TestGame g;
  // Must be set before the load: without it level 1 ends its count-down in the tutorial and
  // gameStart stays false at 4.0.
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  g.run_until(3.99);
  EXPECT_FALSE(GameManager::gameStart);
  g.run_until(4.0);
  EXPECT_TRUE(GameManager::gameStart);

  // Clip numbers rise while picture numbers fall: at 1.0 countdown1 sounds with countdown_3 shown.
  // The first sound comes alone at 0.5, half a second after the first step.
  std::vector<Timed> want = {
      {0.0, "Called"},
      {0.5, "sound countdown0"},
      {1.0, "Called"}, {1.0, "sound countdown1"}, {1.0, "picture countdown_3"},
      {2.0, "Called"}, {2.0, "sound countdown2"}, {2.0, "picture countdown_2"},
      {3.0, "Called"}, {3.0, "sound countdown3"}, {3.0, "picture countdown_1"},
      {4.0, "Called"}, {4.0, "shown 0"},
  };
  auto got = countdown_events(g);
  // Stops the test on a mismatch, because the loop below indexes got by want's size.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].t, want[i].t, 1e-6) << i << " " << got[i].what;
    EXPECT_EQ(got[i].what, want[i].what) << i;
  }
  // Nothing more after the end.
  g.run_until(8);
  EXPECT_EQ(countdown_events(g).size(), want.size());
}

TEST(Countdown, FirstPlayOfLevelOneShowsTheTutorialAndSavesFirstTime) {
  test::TestGame g;
  g.load(1);
  g.run_until(3.99);
  EXPECT_EQ(g.prefs().get_int(keys::FirstTime, 0), 0);
  g.run_until(4.0);
  EXPECT_FALSE(GameManager::gameStart);
  EXPECT_EQ(g.prefs().get_int(keys::FirstTime, 0), 1);
  ASSERT_TRUE(g.find("Hub/Canvas/TutorialScreen")->active_self());
  EXPECT_FALSE(g.find("Hub/Canvas/GameOnScreen/ComeDown")->active_self());
  auto prefs = g.events_of("pref");
  // (The ad manager's creation records that no video has been watched yet.)
  std::erase_if(prefs, [](const test::Event& e) { return e["key"] == "RewardWacthed" && e["t"] == 0.0; });
  // One write is left, so the count-down saves FirstTime and nothing else. The filter above drops
  // its key only at time 0; a later write of it would still fail here.
  ASSERT_EQ(prefs.size(), 1u);
  EXPECT_NEAR(prefs[0]["gt"].get<double>(), 4.0, 1e-6);
  // The run waits for the tutorial's start control.
  g.run_until(6);
  EXPECT_FALSE(GameManager::gameStart);
  g.engine().scene()->find_component("UIManager")->type()->find_op("StartGame")->call(
      *g.engine().scene()->find_component("UIManager"), {});
  EXPECT_TRUE(GameManager::gameStart);
  EXPECT_FALSE(g.find("Hub/Canvas/TutorialScreen")->active_self());
}

TEST(Countdown, SoundOffKeepsTheStepsAndPicturesButPlaysNothing) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  // A static value, but it can't silence later tests: it returns to true when g is destroyed.
  UIManager::soundOn = false;
  g.load(1);
  g.run_until(4.0);
  EXPECT_TRUE(GameManager::gameStart);
  EXPECT_TRUE(g.events_of("sound").size() == 1u) << "only the music's pause at the hub's first frame";
  EXPECT_EQ(g.events_of("sound")[0]["op"], "pause");
  EXPECT_EQ(g.events_of("sprite").size(), 3u);
}

TEST(Countdown, OtherLevelsNeverShowTheTutorialAndTheMenuRunsNone) {
  struct Case {
    int scene;
    bool run_starts;
  };
  for (Case c : {Case{0, false}, Case{1, true}}) {
    test::TestGame g;
    // Level 1 with FirstTime set behaves like any other level; scene 0 runs no count-down.
    if (c.scene == 1) g.prefs().set_int(keys::FirstTime, 1);
    // Set before the load, since the new scene's GameManager takes its starting score from it, in
    // the menu as well as in a level.
    GameManager::prevScore = 42;
    g.load(c.scene);
    g.run_until(5);
    int called = 0;
    for (auto& e : g.events_of("log")) called += e["text"] == "Called";
    // Level 1 logs five steps, at 0, 1, 2, 3 and 4 s.
    EXPECT_EQ(called, c.scene == 0 ? 0 : 5) << "scene " << c.scene;
    EXPECT_EQ(GameManager::gameStart, c.run_starts) << "scene " << c.scene;
    EXPECT_EQ(g.component<GameManager>()->score, 42);
  }
}

TEST(Countdown, TimeScaleZeroHoldsTheCountdownWhereItStands) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  g.run_until(1.5);
  // The steps at 0 and 1 s have run, so the counter stands at 2.
  EXPECT_EQ(g.component<GameManager>()->countdown_step(), 2);
  g.engine().time().set_time_scale(0);
  // run_until keeps advancing at time scale zero: ten seconds pass here while game time stays at
  // 1.5.
  g.run_until(11.5);
  EXPECT_EQ(g.component<GameManager>()->countdown_step(), 2);
  EXPECT_FALSE(GameManager::gameStart);
  g.engine().time().set_time_scale(1);
  // 2.5 s of game time were left when it stopped: at 11.5 + 2.5 the run starts.
  g.run_until(13.95);
  EXPECT_FALSE(GameManager::gameStart);
  g.run_until(14.0);
  EXPECT_TRUE(GameManager::gameStart);
}

}  // namespace
