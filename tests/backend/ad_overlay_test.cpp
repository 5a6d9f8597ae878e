// The test ad on screen takes the player's pointer: a press anywhere stays with the ad, a
// release on its close button closes it (a video closed early pays nothing), a tap on a banner
// stays with the banner; with no ad shown the game gets every press.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include "ads/ads_caller_manager.h"
#include "app/game_session.h"
#include "backend/ad_overlay.h"
#include "core/keys.h"
#include "platform/scene/active_ui.h"
#include "platform/scene/engine.h"
#include "platform/ui/canvas.h"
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
  // The HUD is laid out below the strip: the menu and pause buttons and the cash pill stay
  // in sight and can be pressed.
  g.frame();
  for (const char* name : {"MenuButton", "PauseToggle", "CashPill"}) {
    const eng::UiNode* node = nullptr;
    for (const eng::UiNode& n : eng::shown_canvases(e).front()->layout())
      if (n.object && n.object->name() == name) node = &n;
    ASSERT_TRUE(node) << name;
    EXPECT_GE(node->rect.y0, b.banners[0].y1 - 0.5f) << name << " under the banner";
  }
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
    EXPECT_NEAR(pieces[0].x0, 540 - pieces[0].x1, 1.0f) << "the strip is centred";
    EXPECT_FALSE(backend::ad_overlay_pointer(e, {eng::PointerEvent::Down, 270, 940})) << "the game's press";
    EXPECT_EQ(s.store().get_int(keys::FirstTime, 0), 1) << "the newer game's progress is read";
  }
}

// The test ad and a banner on every phone shape (and under a notch): each
// label's letters (about 0.55 of the font size a letter) fit inside the piece they are on, no
// two labels run into each other and everything stays in the safe area;
// only a rewarded video's text speaks of a reward.
struct OverlayShape {
  int w, h, top, bottom;
};

class AdOverlayShapes : public ::testing::TestWithParam<OverlayShape> {};

TEST_P(AdOverlayShapes, LabelsFitTheirPiecesAndKeepApartInsideTheSafeArea) {
  const OverlayShape sh = GetParam();
  test::TestGame g(test::TestGame::online("finish"));
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  auto& e = g.engine();
  e.device().screen_width = sh.w;
  e.device().screen_height = sh.h;
  e.device().safe_area = {sh.top, 0, sh.bottom, 0};
  e.ad_simulation().set_outcome(eng::ads::AdOutcome::Player);
  g.run_until(1.0);
  auto glyphs = [](const backend::OverlayPiece& p) {
    const float gw = std::min(p.x1 - p.x0, 0.55f * p.font_px * static_cast<float>(p.text.size()));
    const float gh = std::min(p.y1 - p.y0, 0.8f * p.font_px);
    const float cx = mid(p.x0, p.x1), cy = mid(p.y0, p.y1);
    return backend::OverlayPiece{cx - gw / 2, cy - gh / 2, cx + gw / 2, cy + gh / 2};
  };
  auto apart = [](const backend::OverlayPiece& a, const backend::OverlayPiece& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) <= 0.5f || std::min(a.y1, b.y1) - std::max(a.y0, b.y0) <= 0.5f;
  };
  for (const char* kind : {"interstitial", "rewarded video", "banner"}) {
    if (std::string(kind) == "interstitial") AdsCallerManager::Instance()->LoadAdCall();
    else if (std::string(kind) == "rewarded video") UIManager::Instance()->Get_Reward_Coins_And_Crystals_OnVideo();
    else AdsCallerManager::Instance()->RequestBanner();
    g.run_until(g.now() + 0.7);
    backend::AdOverlay o = backend::ad_overlay(e);
    if (std::string(kind) == "banner") EXPECT_EQ(o.banners.size(), 1u);
    else EXPECT_TRUE(o.covers_screen) << kind << " is shown";
    std::vector<backend::OverlayPiece> labels;
    for (const auto& p : o.pieces) {
      if (p.text.empty()) continue;
      const backend::OverlayPiece gl = glyphs(p);
      EXPECT_LE(0.55f * p.font_px * static_cast<float>(p.text.size()), p.x1 - p.x0 + 0.5f)
          << kind << ": \"" << p.text << "\" is cut at its edges";
      EXPECT_GE(gl.y0, static_cast<float>(sh.top) - 0.5f) << kind << ": \"" << p.text << "\" under the notch";
      EXPECT_LE(gl.y1, static_cast<float>(sh.h - sh.bottom) + 0.5f) << kind << ": \"" << p.text << "\"";
      EXPECT_GE(gl.x0, -0.5f);
      EXPECT_LE(gl.x1, sh.w + 0.5f);
      if (o.covers_screen)
        EXPECT_TRUE(gl.x0 >= o.card.x0 && gl.x1 <= o.card.x1 && gl.y0 >= o.card.y0 && gl.y1 <= o.card.y1)
            << kind << ": \"" << p.text << "\" runs off the card";
      for (const auto& q : labels) EXPECT_TRUE(apart(gl, q)) << kind << ": \"" << p.text << "\" runs into \"" << q.text << "\"";
      labels.push_back(gl);
      if (p.text.find("reward") != std::string::npos) EXPECT_EQ(std::string(kind), "rewarded video");
    }
    if (o.covers_screen) {
      e.ad_simulation().close_on_screen();
      g.run_until(g.now() + 0.1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Phones, AdOverlayShapes,
                         ::testing::Values(OverlayShape{540, 960, 0, 0}, OverlayShape{540, 1170, 0, 0},
                                           OverlayShape{1080, 2400, 0, 0}, OverlayShape{768, 1024, 0, 0},
                                           OverlayShape{1170, 2532, 141, 102}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) +
                                  (info.param.top ? "_notch" : "");
                         });

}  // namespace
#endif
