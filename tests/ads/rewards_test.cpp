// Rewarded videos end to end on the simulated networks: the player presses an offer, a video
// plays, and what it offered is paid when it was watched (and only then, and only once); the
// saved "RewardWacthed" records each outcome for the network that showed the video.
#include <gtest/gtest.h>

#include <functional>

#include "ads/ads_caller_manager.h"
#include "ads_support.h"
#include "core/game_manager.h"
#include "platform/scene/engine.h"
#include "screens/ui_manager.h"
#include "spinner/spinner.h"

namespace {

using adtest::called;
using adtest::Device;

struct LifeCase {
  const char* name;
  Device device;
  bool second;  // the primary network's one video was used before: the second network shows it
  bool life;    // the run goes on with one more life
  int watched;  // "RewardWacthed" afterwards
};

void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.name; }

class ExtraLife : public ::testing::TestWithParam<LifeCase> {};

TEST_P(ExtraLife, TheFirstGameOversVideoGivesALifeOnlyWhenWatched) {
  const LifeCase& c = GetParam();
  auto g = adtest::start(c.device);
  g->run_until(0.6);
  auto* ads = AdsCallerManager::Instance();
  if (c.second) ads->RewardedAdShowMultiple();  // no reward pending: pays nothing
  g->run_until(6.0);
  auto* ui = g->component<UIManager>();
  int lives = ui->lives;
  g->component<GameManager>()->Game_Over();
  EXPECT_FALSE(GameManager::gameStart);
  g->run_until(13.5);  // the game-over screen 2 s later, and the level-failed ad over
  ASSERT_EQ(g->engine().ad_simulation().on_screen(), nullptr);
  g->clear_events();
  g->press("GetLifeButton");
  g->run_until(20);  // a video is five seconds long
  EXPECT_EQ(ui->lives, c.life ? lives + 1 : lives);
  EXPECT_EQ(GameManager::gameStart, c.life);
  EXPECT_EQ(g->find("Hub/Canvas/GameOnScreen")->active_self(), c.life);
  EXPECT_EQ(adtest::saved(*g, "RewardWacthed"), c.watched);
  if (!c.device.online) {
    EXPECT_TRUE(adtest::ad_calls(*g).empty()) << "offline: neither network is asked anything";
    return;
  }
  EXPECT_TRUE(called(*g, c.second ? "second show rewardedVideo" : "primary rewarded_show"));
  auto lines = adtest::log_lines(*g);
  auto has = [&](const char* t) { return std::find(lines.begin(), lines.end(), t) != lines.end(); };
  if (c.second && std::string(c.device.ads) == "skip") {
    EXPECT_TRUE(has("The player skipped the video - DO NOT REWARD!"));
  }
  if (c.second && std::string(c.device.ads) == "fail") {
    EXPECT_TRUE(has("Video failed to show"));
    EXPECT_TRUE(called(*g, "second classic_initialize hoprush-android-game"));
    bool test_mode_off = false;
    for (auto& e : g->events_of("ad"))
      if (e["op"] == "classic_initialize") test_mode_off = e["test_mode"] == false;
    EXPECT_TRUE(test_mode_off);
    EXPECT_TRUE(called(*g, "primary rewarded_load")) << "the primary network's video is asked for again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtraLife,
    ::testing::Values(LifeCase{"primary_finish", {true, "finish"}, false, true, 1},
                      LifeCase{"primary_skip", {true, "skip"}, false, false, 0},
                      LifeCase{"primary_fail", {true, "fail"}, false, false, 0},
                      LifeCase{"second_finish", {true, "finish"}, true, true, 1},
                      LifeCase{"second_skip", {true, "skip"}, true, false, 2},
                      LifeCase{"second_fail", {true, "fail"}, true, false, 2},
                      LifeCase{"offline", {false, "finish"}, false, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The completion screen's doublings and the gift: paid once the video is watched, once.
struct PayCase {
  const char* name;
  int lives;                    // at the finish
  const char* button;           // the offer pressed on the completion screen; null: the gift
  const char* key;              // the balance it pays into
  std::function<int(UIManager&)> paid;  // how much, from the hub's level rewards
};

TEST(Offers, AWatchedVideoPaysWhatItsOfferSaidOnce) {
  for (const PayCase& c : {
           PayCase{"all lives: diamonds doubled", 3, "DoubleDiamondsOffer", keys::QuillbarDiamond,
                   [](UIManager&) { return 3; }},
           PayCase{"a life lost: cash doubled", 2, "DoubleCashOffer", keys::Cash,
                   [](UIManager& ui) { return ui.coinsReward; }},
           PayCase{"the gift: cash", 3, nullptr, keys::Cash, [](UIManager&) { return 20; }},
           PayCase{"the gift: diamonds", 3, nullptr, keys::QuillbarDiamond, [](UIManager&) { return 10; }},
       }) {
    auto g = adtest::start({});
    g->run_until(4.5);
    auto* ui = g->component<UIManager>();
    ui->lives = c.lives;
    g->component<GameManager>()->Level_Completed();
    g->run_until(18);  // the completion screen at 14.5 s, its interstitial over at 17.5 s
    int before = g->prefs().get_int(c.key, 0);
    int amount = c.paid(*ui);
    if (c.button) g->press(c.button);
    else ui->Get_Reward_Coins_And_Crystals_OnVideo();
    g->run_until(22.9);
    EXPECT_EQ(g->prefs().get_int(c.key, 0), before) << c.name << ": not before the video's end";
    g->run_until(23.2);
    EXPECT_EQ(g->prefs().get_int(c.key, 0), before + amount) << c.name;
    EXPECT_EQ(adtest::saved(*g, "RewardWacthed"), 1) << c.name;
    if (c.button) {
      EXPECT_FALSE(g->find(std::string("Hub/Canvas/LevelCompleted/") + c.button)->active_self()) << c.name;
    }
    g->run_until(40);
    EXPECT_EQ(g->prefs().get_int(c.key, 0), before + amount) << c.name << ": paid once";
  }
}

TEST(Offers, ARepeatedOrUnaskedRewardEventPaysNothing) {
  auto g = adtest::start({});
  g->run_until(1.0);
  auto* ads = AdsCallerManager::Instance();
  auto* ui = g->component<UIManager>();
  int cash = g->prefs().get_int(keys::Cash, 0);
  // A reward event for a video the game never showed records it and pays nothing.
  ads->set_pending(&AdsCallerManager::getCoins);
  ads->HandleRewardBasedVideoRewarded(nullptr, {"Reward", 1});
  EXPECT_EQ(adtest::saved(*g, "RewardWacthed"), 1);
  EXPECT_EQ(g->prefs().get_int(keys::Cash, 0), cash);
  ui->Get_Reward_Coins_And_Crystals_OnVideo();
  g->run_until(7);
  EXPECT_EQ(g->prefs().get_int(keys::Cash, 0), cash + 20);
  // The network says so again: the video has been paid for.
  ads->HandleRewardBasedVideoRewarded(nullptr, {"Reward", 1});
  EXPECT_EQ(g->prefs().get_int(keys::Cash, 0), cash + 20);
}

TEST(Offers, TheRewardFlagServesTheLastOfferAgainWithAdsOff) {
  auto g = adtest::start({true, "finish", 1});
  g->run_until(1.0);
  auto* ads = AdsCallerManager::Instance();
  ads->set_pending(&AdsCallerManager::getCoins);
  int cash = g->prefs().get_int(keys::Cash, 0);
  g->prefs().set_int("RewardAdCallDB", 1);
  g->run_until(7);
  EXPECT_EQ(g->prefs().get_int(keys::Cash, 0), cash + 20) << "rewarded videos stay when ads are off";
  g->prefs().set_int("RewardAdCallDB", 1);  // the primary video is spent: the second network's
  g->run_until(13);
  EXPECT_EQ(g->prefs().get_int(keys::Cash, 0), cash + 40);
  EXPECT_TRUE(called(*g, "second show rewardedVideo"));
}

// The wheel's video: out of energy, the spin button offers it; a watched one permits a spin.
struct WheelCase {
  const char* name;
  const char* ads;
  bool second;     // shown by the second network (the primary network's video used before)
  bool permitted;  // the wheel may spin afterwards
  int watched;     // "RewardWacthed"
};

TEST(WheelVideo, AWatchedVideoPermitsOneSpinAndNothingElse) {
  for (const WheelCase& c : {WheelCase{"primary finish", "finish", false, true, 1},
                             WheelCase{"primary skip", "skip", false, false, 0},
                             WheelCase{"second finish", "finish", true, true, 1},
                             WheelCase{"second skip", "skip", true, false, 2}}) {
    test::TestGame g(test::TestGame::online(c.ads));
    g.prefs().set_int(keys::FirstTime, 1);
    g.prefs().set_int(keys::EnergyBars, 0);
    g.load(0);
    g.prefs().set_string(keys::LastEnergyFillTime, g.engine().time_text().format(g.engine().wall_clock()));
    g.frame();
    UIManager::Instance()->Show_LuckySpinner();
    g.run_until(0.6);
    if (c.second) AdsCallerManager::Instance()->RewardedAdShowMultiple();  // nothing pending yet
    g.run_until(6.5);
    Spinner* wheel = Spinner::Instance();
    ASSERT_TRUE(wheel) << c.name;
    int cash = g.prefs().get_int(keys::Cash, 0);
    UIManager::Instance()->Spin_Btn();
    EXPECT_FALSE(wheel->spinning()) << c.name << ": no energy, no spin";
    g.press("WatchVideoButton");
    g.run_until(12.5);
    EXPECT_EQ(wheel->clickable, c.permitted) << c.name;
    EXPECT_EQ(adtest::saved(g, "RewardWacthed"), c.watched) << c.name;
    EXPECT_EQ(g.prefs().get_int(keys::Cash, 0), cash) << c.name << ": the wheel's video pays no cash";
    UIManager::Instance()->Spin_Btn();
    EXPECT_EQ(wheel->spinning(), c.permitted) << c.name;
    EXPECT_EQ(g.prefs().get_int(keys::EnergyBars, -1), 0) << c.name;
  }
}

}  // namespace
