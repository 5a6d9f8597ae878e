// The hubs' screens laid out on the screens the game runs on (phones from 4:3 to 21:9, one with
// a notch's safe area, a small window, a tablet, a landscape monitor): every control of a
// screen can be pressed where it is drawn and overlaps no other, every picture and label keeps
// a margin inside the safe area (only backdrops and bars run edge to edge), labels run into
// nothing, and a picture that is no control either covers the whole screen (to keep presses
// from what lies below) or takes no press at all.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/keys.h"
#include "platform/scene/active_ui.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_pointer.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

struct View {
  const char* name;
  int scene;
  const char* screen;               // shown through the hub's switcher
  std::vector<const char*> show;    // then shown (paths below Hub/Canvas)
  std::vector<const char*> hide;    // and hidden
  const char* top;                  // the part on top, whose controls must all be pressable
  std::vector<const char*> needed;  // controls a player needs there
  const char* background = nullptr;  // a control that takes every press no other control takes
  bool unlock_all = false;           // the shops with everything bought
};

struct Screen {
  int w, h;
  int top = 0, right = 0, bottom = 0, left = 0;  // safe-area insets
};

const View kViews[] = {
    {"menu", 0, "MenuScreen", {}, {}, "MenuScreen", {"PlayButton", "SoundButton", "VibrationButton", "ExitButton"}},
    {"level_selection", 0, "LevelSelectionMenu", {}, {}, "LevelSelectionMenu",
     {"Level1", "Level2", "Level3", "Level4", "Level5", "Level6", "Level7", "Level8", "Level9", "Level10", "Level11",
      "Level12", "BackButton"}},
    {"exit_confirmation", 0, "ExitConfirmationMenu", {}, {}, "ExitConfirmationMenu", {"YesButton", "NoButton"}},
    {"menu_loading", 0, "LoadingScreen", {}, {}, "LoadingScreen", {}},
    {"hud", 2, "GameOnScreen", {}, {}, "GameOnScreen", {"PlayField", "MenuButton", "PauseToggle", "JumpButton"},
     "PlayField"},
    {"tutorial", 2, "GameOnScreen", {"TutorialScreen"}, {}, "TutorialScreen", {"StartButton"}},
    {"pause", 2, "PauseMenu", {}, {}, "PauseMenu", {"ResumeButton", "RetryButton", "HomeButton", "SoundButton"}},
    {"completed_diamond_offer", 2, "LevelCompleted", {"LevelCompleted/DoubleDiamondsOffer"},
     {"LevelCompleted/DoubleCashOffer"}, "LevelCompleted", {"DoubleDiamondsOffer", "NextButton"}},
    {"completed_cash_offer", 2, "LevelCompleted", {"LevelCompleted/DoubleCashOffer"},
     {"LevelCompleted/DoubleDiamondsOffer"}, "LevelCompleted", {"DoubleCashOffer", "NextButton"}},
    {"game_over_offer", 2, "GameOverMenu", {"GameOverMenu/GetLifePanel"}, {"GameOverMenu/RestartPanel"},
     "GameOverMenu", {"GetLifeButton"}},
    {"game_over_restart", 2, "GameOverMenu", {"GameOverMenu/RestartPanel"}, {"GameOverMenu/GetLifePanel"},
     "GameOverMenu", {"RestartRetryButton", "RestartHomeButton"}},
    {"level_loading", 2, "LoadingScreen", {}, {}, "LoadingScreen", {}},
    {"shop_dances", 13, "PlayerSelectionMenu", {"PlayerSelectionMenu/DancesPanel"}, {"PlayerSelectionMenu/ColoursPanel"},
     "PlayerSelectionMenu", {"BackButton", "TabDances", "TabColours", "Item0", "Item1", "Item4"}},
    {"shop_colours", 13, "PlayerSelectionMenu", {"PlayerSelectionMenu/ColoursPanel"}, {"PlayerSelectionMenu/DancesPanel"},
     "PlayerSelectionMenu", {"BackButton", "TabDances", "TabColours", "Item0", "Item1", "Item4"}},
    {"shop_dances_all_bought", 13, "PlayerSelectionMenu", {"PlayerSelectionMenu/DancesPanel"},
     {"PlayerSelectionMenu/ColoursPanel"}, "PlayerSelectionMenu", {"BackButton", "Item0", "Item4"}, nullptr, true},
};

// Phones from 16:9 to 21:9 (540×1170 is 19.5:9, 1080×2400 20:9), one with a notch and a home
// bar, a 4:3 tablet, a landscape monitor.
const Screen kScreens[] = {{1080, 1920}, {540, 960},  {540, 1170}, {480, 1040}, {1080, 2400}, {1080, 2520},
                           {1170, 2532, 141, 0, 102, 0}, {768, 1024}, {1536, 2048}, {1920, 1080}};

eng::UiRect safe_of(const Screen& s) {
  return {static_cast<float>(s.left), static_cast<float>(s.top), static_cast<float>(s.w - s.right),
          static_cast<float>(s.h - s.bottom)};
}

bool inside(const eng::UiRect& r, const Screen& s, float margin = 0) {
  const float e = 0.5f;
  const eng::UiRect a = safe_of(s);
  return r.x0 >= a.x0 + margin - e && r.y0 >= a.y0 + margin - e && r.x1 <= a.x1 - margin + e &&
         r.y1 <= a.y1 - margin + e && r.width() > 1 && r.height() > 1;
}

// A bar or backdrop laid edge to edge across the safe area (or the screen).
bool edge_to_edge(const eng::UiRect& r, const Screen& s) {
  const eng::UiRect a = safe_of(s);
  return r.x0 <= a.x0 + 0.5f && r.x1 >= a.x1 - 0.5f;
}

bool covers(const eng::UiRect& r, const Screen& s) {
  const float e = 0.5f;
  return r.x0 <= e && r.y0 <= e && r.x1 >= s.w - e && r.y1 >= s.h - e;
}

// Roughly where a label's letters are: the width of its text at about 0.6 of the font size a
// letter, inside its rect by its alignment (the labels here are one line).
eng::UiRect glyph_box(const eng::UiNode& n, float px_per_unit) {
  float w = std::min(n.rect.width(),
                     0.6f * n.text->fontSize * px_per_unit * n.scale.x * static_cast<float>(n.text->text.size()));
  float h = std::min(n.rect.height(), 0.8f * n.text->fontSize * px_per_unit * n.scale.y);
  float cx = n.rect.center_x(), cy = n.rect.center_y();
  return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

bool overlap(const eng::UiRect& a, const eng::UiRect& b) {
  return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5f && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5f;
}

// Is node i at or below node `top` in the layout?
bool below(const std::vector<eng::UiNode>& nodes, int i, int top) {
  for (; i >= 0; i = nodes[i].parent)
    if (i == top) return true;
  return false;
}

bool is_control(const eng::UiNode& n) { return n.button || n.hold; }

// The nearest control at or above node i; -1 if none.
int control_of(const std::vector<eng::UiNode>& nodes, int i) {
  for (; i >= 0; i = nodes[i].parent)
    if (is_control(nodes[i])) return i;
  return -1;
}

class HubLayout : public ::testing::TestWithParam<std::tuple<View, Screen>> {};

TEST_P(HubLayout, ControlsArePressableLabelsOnScreenAndPicturesLetPressesThrough) {
  const auto& [v, s] = GetParam();
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.engine().device().screen_width = s.w;
  g.engine().device().screen_height = s.h;
  g.engine().device().safe_area = {s.top, s.right, s.bottom, s.left};
  g.load(v.scene);
  g.frame();
  auto* ui = g.component<UIManager>();
  ASSERT_TRUE(ui);
  if (v.unlock_all) {
    ui->Unlock_All_ColorsAndAnimations();
    g.frame();
  }
  ui->Show_Only_Menu(v.screen);
  for (const char* p : v.show) g.find(std::string("Hub/Canvas/") + p)->set_active(true);
  for (const char* p : v.hide) g.find(std::string("Hub/Canvas/") + p)->set_active(false);
  // Result and pause screens slide in from an edge: look once they have arrived.
  for (int i = 0; i < 45; ++i) g.frame();
  eng::GameObject* top_obj = g.find(std::string("Hub/Canvas/") + v.top);
  ASSERT_TRUE(top_obj);

  auto canvases = eng::shown_canvases(g.engine());
  ASSERT_EQ(canvases.size(), 1u) << "one canvas: the hub's";
  const std::vector<eng::UiNode>& nodes = canvases[0]->layout();
  int top = -1;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].object == top_obj) top = static_cast<int>(i);
  ASSERT_GE(top, 0) << v.top << " is not shown";

  std::set<std::string> pressable;
  std::vector<int> controls;
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
    const eng::UiNode& n = nodes[i];
    const std::string what = n.object->path();
    // Pictures and labels keep a margin (10 reference units) from the safe area's edges.
    if ((n.image || (n.text && !n.text->text.empty())) && i > 0 && !edge_to_edge(n.rect, s) && !covers(n.rect, s) &&
        !(n.image && n.image->alpha == 0))
      EXPECT_TRUE(inside(n.text ? glyph_box(n, canvases[0]->scale_factor()) : n.bounds(), s,
                         10 * canvases[0]->scale_factor()))
          << what << " runs into the edge of the safe area: " << n.rect.x0 << "," << n.rect.y0 << " " << n.rect.x1
          << "," << n.rect.y1;
    if (n.text) {
      EXPECT_TRUE(inside(n.rect, s)) << what << " runs off the screen";
      // A label sits on its own backdrop (the picture holding its centre) and runs into no
      // other picture or label of the screen on top.
      if (below(nodes, i, top))
        for (int j = 0; j < static_cast<int>(nodes.size()); ++j) {
          const eng::UiNode& o = nodes[j];
          if (j == i || !below(nodes, j, top) || !(o.text || o.image) || covers(o.rect, s)) continue;
          if (o.image && o.rect.contains(n.rect.center_x(), n.rect.center_y())) continue;
          if (o.image && n.rect.contains(o.rect.center_x(), o.rect.center_y())) continue;  // an icon on a button
          if (below(nodes, j, i) || below(nodes, i, j)) continue;
          if (o.text && o.text->text == n.text->text) continue;  // a label's own shadow
          const float k = canvases[0]->scale_factor();
          EXPECT_FALSE(overlap(glyph_box(n, k), o.text ? glyph_box(o, k) : o.rect)) << what << " runs into " << o.object->path();
        }
    }
    if (n.image && n.image->raycastTarget && control_of(nodes, i) < 0) {
      EXPECT_TRUE(covers(n.rect, s)) << what << " takes presses but is no control and no full-screen backdrop";
    }
    if (!is_control(n) || !below(nodes, i, top)) continue;
    controls.push_back(i);
    EXPECT_TRUE(inside(n.rect, s)) << what << " is off the screen";
    eng::UiHit hit = eng::ui_hit_test(g.engine(), n.rect.center_x(), n.rect.center_y());
    int got = hit.control();
    EXPECT_TRUE(got >= 0 && (*hit.nodes)[got].object == n.object)
        << what << " cannot be pressed at its centre: "
        << (got >= 0 ? (*hit.nodes)[got].object->path() : hit ? hit.node().object->path() : std::string("nothing"))
        << " takes the press";
    if (got >= 0 && (*hit.nodes)[got].object == n.object) pressable.insert(n.object->name());
  }
  for (const char* need : v.needed) EXPECT_TRUE(pressable.count(need)) << need << " cannot be pressed";
  if (v.needed.empty()) {
    eng::UiHit hit = eng::ui_hit_test(g.engine(), s.w / 2.0f, s.h / 2.0f);
    EXPECT_TRUE(hit) << "nothing keeps presses from the screens below";
    EXPECT_LT(hit.control(), 0);
  }
  // Controls side by side, never one over another (a background control lies under them all).
  for (size_t a = 0; a < controls.size(); ++a)
    for (size_t b = a + 1; b < controls.size(); ++b) {
      const eng::UiNode &na = nodes[controls[a]], &nb = nodes[controls[b]];
      if (v.background && (na.object->name() == v.background || nb.object->name() == v.background)) continue;
      EXPECT_FALSE(overlap(na.rect, nb.rect)) << na.object->path() << " overlaps " << nb.object->path();
    }
  if (!v.background) return;
  // Every press on the background that lands on no control reaches it.
  const eng::UiNode* bg = nullptr;
  for (int i : controls)
    if (nodes[i].object->name() == v.background) bg = &nodes[i];
  ASSERT_TRUE(bg);
  for (int gx = 1; gx < 20; ++gx)
    for (int gy = 1; gy < 20; ++gy) {
      float x = bg->rect.x0 + bg->rect.width() * gx / 20, y = bg->rect.y0 + bg->rect.height() * gy / 20;
      bool on_other = false;
      for (int i : controls)
        if (&nodes[i] != bg && nodes[i].rect.contains(x, y)) on_other = true;
      if (on_other) continue;
      eng::UiHit hit = eng::ui_hit_test(g.engine(), x, y);
      int got = hit.control();
      EXPECT_TRUE(got >= 0 && (*hit.nodes)[got].object == bg->object)
          << "a press at " << x << "," << y << " misses " << v.background;
    }
}

std::string view_name(const ::testing::TestParamInfo<std::tuple<View, Screen>>& info) {
  const auto& [v, s] = info.param;
  return std::string(v.name) + "_" + std::to_string(s.w) + "x" + std::to_string(s.h);
}

INSTANTIATE_TEST_SUITE_P(Screens, HubLayout, ::testing::Combine(::testing::ValuesIn(kViews), ::testing::ValuesIn(kScreens)),
                         view_name);

}  // namespace
