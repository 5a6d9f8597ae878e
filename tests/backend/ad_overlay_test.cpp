// The test ad on screen takes the player's pointer: a press anywhere stays with the ad, a
// release on its close button closes it (a video closed early pays nothing), a tap on a banner
// stays with the banner; with no ad shown the game gets every press.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include "ads/ads_caller_manager.h"
#include "app/game_session.h"
#include "backend/ad_overlay.h"
#include "core/keys.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"
#include "screens/ui_manager.h"
#include "support/temp_dir.h"
#include "support/test_game.h"

#include <sqlite3.h>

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

// While progress cannot be saved the player reads why along the bottom of the screen, clear of
// the jump button, and the strip takes no press; while it saves there is no strip.
TEST(SavingNotice, AStoreOfANewerGameIsToldAlongTheBottomOfTheScreen) {
  test::TempDir dir("notice");
  const std::string path = (dir.path() / "prefs.db").string();
  eng::open_sqlite_store(path)->set_int(keys::FirstTime, 1);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  app::CommonOptions o;
  o.assets_dir = test::real_assets();
  o.offline = true;
  for (bool newer : {false, true}) {
    app::GameSession s(o, newer ? eng::open_sqlite_store(path) : eng::make_memory_store());
    auto& e = s.engine();
    e.device().screen_width = 540;
    e.device().screen_height = 960;
    ASSERT_TRUE(e.load_scene(1).empty()) << "level 1";
    for (int i = 0; i < 3; ++i) e.frame(1.0 / 60);
    const auto pieces = backend::saving_notice(e);
    if (!newer) {
      EXPECT_TRUE(pieces.empty()) << "progress saves: no notice";
      continue;
    }
    ASSERT_FALSE(pieces.empty());
    bool heading = false, detail = false;
    for (const auto& p : pieces) {
      heading = heading || p.text == "Not saving: saved by a newer Hop Rush";
      detail = detail || p.text == "Update the game to save again";
      EXPECT_GE(p.x0, 0);
      EXPECT_LE(p.x1, 540);
      EXPECT_GT(p.y0, 960 * 0.9f) << "along the bottom";
      EXPECT_LE(p.y1, 960);
    }
    EXPECT_TRUE(heading && detail) << "a heading and what it means, on lines of their own";
    EXPECT_FALSE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Down, 270, 940})) << "the game's press";
    EXPECT_EQ(s.store().get_int(keys::FirstTime, 0), 1) << "the newer game's progress is read";
  }
}

}  // namespace
#endif
