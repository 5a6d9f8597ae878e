// A full-screen ad holds the game as a phone's ad covers the app: while it is on screen no
// game time passes and nothing of the game runs (the count-down, the offer's timer, the
// scheduled screens), while the ad's own clock and the networks' loads go on; a show asked
// for meanwhile is refused and leaves the video for a later press.
#include <gtest/gtest.h>

#include <functional>

#include "ads/ads_caller_manager.h"
#include "ads_support.h"
#include "core/game_manager.h"
#include "platform/scene/engine.h"
#include "screens/ui_manager.h"

namespace {

using adtest::Device;
using test::Event;

constexpr double kFrame = 1.0 / 60.0;

// The first `ad_screen` event with this value at or after frame `from`.
const Event* screen_event(const test::TestGame& g, bool shown, long from = 0) {
  for (auto& e : g.events())
    if (e["ev"] == "ad_screen" && e["value"] == shown && e["f"].get<long>() >= from) return &e;
  return nullptr;
}

// Between an ad's coming up and its close: no game time, and nothing but the outside events
// (the networks' calls, their events' handlers with their log lines and the outcome saved).
void expect_held(const test::TestGame& g, const Event& shown, const Event& closed, const std::string& what) {
  const double gt = shown["gt"].get<double>();
  const long f0 = shown["f"].get<long>(), f1 = closed["f"].get<long>();
  auto outside = [](const Event& e) {
    const std::string ev = e["ev"];
    if (ev == "ad" || ev == "ad_screen" || ev == "input") return true;
    if (ev == "log") return e["text"].get<std::string>().find(" event received") != std::string::npos;
    return ev == "pref" && e["key"] == "RewardWacthed";
  };
  for (auto& e : g.events()) {
    const long f = e["f"].get<long>();
    if (f <= f0 || f > f1) continue;
    EXPECT_EQ(e["gt"].get<double>(), gt) << what << ": game time passed under the ad: " << e.dump();
    EXPECT_TRUE(outside(e)) << what << ": the game ran under the ad: " << e.dump();
  }
}

struct HoldCase {
  const char* name;
  std::function<void(test::TestGame&)> show;  // puts the ad up
  const char* network;
  const char* kind;
  double seconds;
};
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class EveryFullScreenAd : public ::testing::TestWithParam<HoldCase> {};

// An ad shown during the level's count-down: nothing of the game runs and no game time
// passes until it closes; its own clock gives it its whole length.
TEST_P(EveryFullScreenAd, HoldsTheGameUntilItCloses) {
  const HoldCase& c = GetParam();
  auto g = adtest::start({true, "finish"});
  g->run_until(1.0);  // every load has had its half second
  g->clear_events();
  c.show(*g);
  g->run_until(1.0 + c.seconds + 4.0);
  const Event* shown = screen_event(*g, true);
  ASSERT_TRUE(shown) << c.name;
  EXPECT_EQ((*shown)["network"], c.network) << c.name;
  EXPECT_EQ((*shown)["kind"], c.kind) << c.name;
  const Event* closed = screen_event(*g, false, (*shown)["f"].get<long>());
  ASSERT_TRUE(closed) << c.name;
  // The ad's own clock ran: it stayed its whole length.
  const double length = (*closed)["t"].get<double>() - (*shown)["t"].get<double>();
  EXPECT_GE(length, c.seconds - 1e-9) << c.name;
  EXPECT_LT(length, c.seconds + kFrame + 1e-9) << c.name;
  expect_held(*g, *shown, *closed, c.name);
  // Game time is the run's time less the ad, so the count-down (4 s of game time) is over
  // only the ad's length after it would have been.
  EXPECT_NEAR(g->engine().time().time(), g->now() - length, 1e-6) << c.name << ": game time = run time - the ad";
  EXPECT_TRUE(GameManager::gameStart) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Ads, EveryFullScreenAd,
    ::testing::Values(
        HoldCase{"interstitial", [](test::TestGame&) { AdsCallerManager::Instance()->LoadAdCall(); }, "primary",
                 "interstitial", 3.0},
        HoldCase{"rewarded_video", [](test::TestGame&) { AdsCallerManager::Instance()->RewardedAdShowMultiple(); },
                 "primary", "rewarded video", 5.0},
        HoldCase{"second_video", [](test::TestGame&) { AdsCallerManager::Instance()->LevelFailedAdCall(); }, "second",
                 "video", 5.0},
        HoldCase{"second_rewarded_video",
                 [](test::TestGame& g) {
                   auto content = g.engine().second_ads().GetPlacementContent("rewardedVideo");
                   ASSERT_TRUE(content && content->IsShowableAd());
                   content->Show({});
                 },
                 "second", "video", 5.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Scene 1, game over: the level-failed moment shows the second network's video 2 s later for
// 5 s. The offer's 10 s count down in game time, so they go on after the video: the player
// comes back to 8 s of offer, and a press meanwhile (a script can press under the ad) is
// refused and leaves the rewarded video loaded for the press that follows.
TEST(AdHold, TheExtraLifeOfferOutlastsTheGameOverAd) {
  auto g = adtest::start({true, "finish"});
  g->run_until(6.0);
  auto* ui = g->component<UIManager>();
  ASSERT_TRUE(ui);
  const int lives = ui->lives;
  g->clear_events();
  g->component<GameManager>()->Game_Over();
  const double over_t = g->now(), over_gt = g->engine().time().time();
  ASSERT_TRUE(ui->timerStarted);
  const float offer = ui->Timer;

  g->run_until(over_t + 3.0);  // the video is up
  const Event* shown = screen_event(*g, true);
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["network"], "second");
  EXPECT_NEAR((*shown)["gt"].get<double>() - over_gt, 2.0, kFrame + 1e-9);
  EXPECT_TRUE(g->engine().held());
  const float left = ui->Timer;
  EXPECT_NEAR(left, offer - 2.0f, 2 * kFrame);

  // The offer's video button, pressed under the ad: refused, nothing answers, nothing pays.
  const int watched = adtest::saved(*g, "RewardWacthed");
  const double press_t = g->now();
  ui->Get_Reward_OnVideo();
  g->run_until(press_t + 0.5);
  EXPECT_TRUE(adtest::called(*g, "primary show_refused", press_t));
  EXPECT_FALSE(adtest::called(*g, "second show", press_t)) << "the refused video is not offered elsewhere";
  EXPECT_EQ(adtest::saved(*g, "RewardWacthed"), watched);
  EXPECT_EQ(ui->lives, lives);
  EXPECT_EQ(ui->Timer, left) << "the offer's count-down stands still under the ad";

  g->run_until(over_t + 2.0 + 5.0 + 0.5);  // the video is over
  const Event* closed = screen_event(*g, false, (*shown)["f"].get<long>());
  ASSERT_TRUE(closed);
  ASSERT_FALSE(g->engine().held());
  expect_held(*g, *shown, *closed, "game-over video");
  EXPECT_TRUE(ui->getLifePanel->active_self()) << "the player comes back to the offer";
  EXPECT_FALSE(ui->restartPnl->active_self());

  // The offer ends 10 s of game time after the game over: 8 s after the video.
  g->run_until((*closed)["t"].get<double>() + 9.0);
  double restart_t = -1, restart_gt = -1;
  for (auto& e : g->events_of("active"))
    if (e["object"] == "RestartPanel" && e["value"] == true && restart_t < 0) {
      restart_t = e["t"].get<double>();
      restart_gt = e["gt"].get<double>();
    }
  ASSERT_GT(restart_t, 0) << "the offer never ended";
  EXPECT_NEAR(restart_gt - over_gt, offer, 2 * kFrame);
  EXPECT_NEAR(restart_t - (*closed)["t"].get<double>(), offer - 2.0, 2 * kFrame);
}

// The offer's video pressed again once the game-over ad is gone: the rewarded video the
// refused press left loaded plays, and the run goes on with one more life.
TEST(AdHold, APressAfterARefusedShowPlaysTheVideoItLeftLoaded) {
  auto g = adtest::start({true, "finish"});
  g->run_until(6.0);
  auto* ui = g->component<UIManager>();
  const int lives = ui->lives;
  g->component<GameManager>()->Game_Over();
  g->run_until(g->now() + 3.0);
  ASSERT_TRUE(g->engine().held());
  ui->Get_Reward_OnVideo();  // refused
  g->run_until(g->now() + 5.0);
  ASSERT_FALSE(g->engine().held());
  g->clear_events();
  ui->Get_Reward_OnVideo();
  EXPECT_TRUE(adtest::called(*g, "primary rewarded_show"));
  EXPECT_FALSE(adtest::called(*g, "primary show_refused"));
  g->run_until(g->now() + 5.5);
  EXPECT_EQ(ui->lives, lives + 1);
  EXPECT_TRUE(GameManager::gameStart);
  EXPECT_EQ(adtest::saved(*g, "RewardWacthed"), 1);
}

// The window losing the focus under an ad pauses the run once the ad has gone (the focus
// change waits with the rest of the input); lost and regained under the ad, it is as if it
// had never left.
TEST(AdHold, AFocusChangeUnderTheAdReachesTheGameAfterItOnlyIfItStands) {
  for (bool regained : {false, true}) {
    auto g = adtest::start({true, "finish"});
    g->run_until(4.5);  // the run has started
    ASSERT_TRUE(GameManager::gameStart);
    AdsCallerManager::Instance()->LoadAdCall();
    g->run_until(5.0);
    ASSERT_TRUE(g->engine().held());
    g->engine().input().push_focus(false);
    g->run_until(5.5);
    if (regained) g->engine().input().push_focus(true);
    g->run_until(6.0);
    EXPECT_EQ(g->engine().time().time_scale(), 1.0f) << "nothing of the game ran under the ad";
    g->run_until(8.0);  // the interstitial is over
    const char* what = regained ? "regained" : "lost";
    EXPECT_EQ(g->engine().time().time_scale(), regained ? 1.0f : 0.0f) << what;
    EXPECT_EQ(g->find("Hub/Canvas/PauseMenu")->active_self(), !regained) << what;
    // A pause for a lost focus asks for no ad of its own: only the first one came up.
    int shown = 0;
    for (auto& e : g->events_of("ad_screen")) shown += e["value"] == true;
    EXPECT_EQ(shown, 1) << what;
  }
}

}  // namespace
