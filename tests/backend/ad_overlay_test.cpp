// The test ad on screen takes the player's pointer: a press anywhere stays with the ad, a
// release on its close button closes it (a video closed early pays nothing), a tap on a banner
// stays with the banner; with no ad shown the game gets every press.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include "ads/ads_caller_manager.h"
#include "backend/ad_overlay.h"
#include "core/keys.h"
#include "platform/scene/engine.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

float mid(float a, float b) { return (a + b) / 2; }

TEST(AdOverlay, TheShownAdTakesThePointerAndItsCloseButtonSkipsTheVideo) {
  auto o = test::TestGame::online("finish");
  test::TestGame g(o);
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  auto& e = g.engine();
  e.device().screen_width = 540;
  e.device().screen_height = 960;
  e.ad_simulation().set_outcome(eng::ads::AdOutcome::Player);  // the window's own: the player decides
  g.run_until(1.0);
  EXPECT_FALSE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Down, 270, 800})) << "no ad: the game's";

  int cash = g.prefs().get_int(keys::Cash, 0);
  UIManager::Instance()->Get_Reward_Coins_And_Crystals_OnVideo();
  backend::AdOverlay shown = backend::ad_overlay(e);
  ASSERT_TRUE(shown.covers_screen);
  const float cx = mid(shown.close.x0, shown.close.x1), cy = mid(shown.close.y0, shown.close.y1);
  EXPECT_TRUE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Down, 270, 900}));
  EXPECT_TRUE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Up, 270, 900}));
  g.run_until(2.0);
  ASSERT_NE(e.ad_simulation().on_screen(), nullptr) << "a press beside the button leaves it on";
  EXPECT_TRUE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Down, cx, cy}));
  EXPECT_TRUE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Up, cx, cy}));
  g.run_until(2.1);
  EXPECT_EQ(e.ad_simulation().on_screen(), nullptr);
  g.run_until(8);
  EXPECT_EQ(g.prefs().get_int(keys::Cash, 0), cash) << "closed early: skipped, nothing paid";

  // A banner's strip at the top is the banner's; below it the game's.
  AdsCallerManager::Instance()->RequestBanner();
  g.run_until(9);
  backend::AdOverlay b = backend::ad_overlay(e);
  ASSERT_EQ(b.banners.size(), 1u);
  EXPECT_FLOAT_EQ(b.banners[0].y0, 0);
  EXPECT_TRUE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Down, 270, b.banners[0].y1 - 2}));
  EXPECT_FALSE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Down, 270, b.banners[0].y1 + 2}));
}

TEST(AdOverlay, TheTestAdNamesItsNetworkPlacementAndCountDown) {
  test::TestGame g(test::TestGame::online("finish"));
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  g.engine().device().screen_width = 540;
  g.engine().device().screen_height = 1170;
  g.run_until(1.0);
  AdsCallerManager::Instance()->LoadAdCall();
  g.run_until(1.6);
  std::vector<std::string> texts;
  for (auto& p : backend::ad_overlay(g.engine()).pieces)
    if (!p.text.empty()) texts.push_back(p.text);
  std::vector<std::string> want = {"Test ad", "Interstitial", "Primary network",
                                   eng::ads::kAndroidTestIdentifiers.interstitial, "3", "Close",
                                   "It closes by itself when the count-down ends"};
  EXPECT_EQ(texts, want);
}

}  // namespace
#endif
