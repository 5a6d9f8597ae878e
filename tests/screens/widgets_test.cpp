// The screens' small widgets in a tiny scene: the loading dots' cycle and their pause, the
// loading bar's fill, slide-in panels on a 1920-high screen, and the screenshot key headless.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/keys.h"
#include "platform/scene/engine.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "screens/loading_dots.h"
#include "screens/ui_slide_in.h"
#include "support/test_game.h"

namespace {

// Writes small scenes as JSON text into a FixtureAssets folder, loads them as scene 1 of a
// TestGame rooted there, and steps frames while reading the objects back. The assets are declared
// before the game, so they outlive it. The dots and bar tests share the scene built here, and
// pattern() turns its dots into text that can be compared with the starting text. The slide tests
// set the device size before loading, because the expected positions are counted in screen widths
// and heights.
std::string dots_scene(const std::string& shown, float threshold) {
  auto dot = [&](int i) {
    return std::string(R"({"name":"Dot)") + std::to_string(i) + R"(","active":)" +
           (shown[i] == '1' ? "true" : "false") + R"(,"components":[{"type":"RectTransform"},{"type":"Image"}]})";
  };
  return R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
    {"name":"Dots","components":[{"type":"RectTransform"},
      {"type":"LoadingDots","dots":["Dot0","Dot1","Dot2"],"timerTH":)" +
         std::to_string(threshold) + R"(}],
     "children":[)" + dot(0) + "," + dot(1) + "," + dot(2) + R"(]},
    {"name":"Bar","components":[{"type":"RectTransform"},{"type":"Image","fillAmount":0.5},{"type":"LoadingImage"}]}]}]})";
}

// One character per dot, Dot0 first, in the form dots_scene() takes, so "110" means the first two
// are on. It reads each dot's own flag, not that of its parents.
std::string pattern(test::TestGame& g) {
  std::string s;
  for (int i = 0; i < 3; ++i) s += g.find("Canvas/Dots/Dot" + std::to_string(i))->active_self() ? '1' : '0';
  return s;
}

TEST(LoadingDots, RunNoneOneTwoThreeNoneAStepEveryThresholdOfGameTime) {
  test::FixtureAssets a;
  // 12 frames give 12/60 = 0.2 s, short of 0.21, and 13 give about 0.217 s. The threshold lies
  // well between two frames, so rounding cannot move a step.
  a.write("scenes/01-dots.json", dots_scene("000", 0.21f));
  test::TestGame g(a.root());
  g.load(1);
  // A step comes on the first frame whose gathered time passes 0.21 s: every 13th (13/60 s).
  const char* want[] = {"100", "110", "111", "000", "100", "110"};
  int step = 0, last_f = 0;
  std::string last = pattern(g);
  // Six steps of 13 frames need 78; the limit of 91 leaves one step to spare and ends the loop if
  // the dots stop.
  for (int f = 1; f <= 13 * 7 && step < 6; ++f) {
    g.frame();
    if (pattern(g) == last) continue;
    last = pattern(g);
    EXPECT_EQ(last, want[step]) << "step " << step;
    // The first step has no earlier one to measure from, so only the gaps after it are checked.
    if (step > 0) {
      EXPECT_EQ(f - last_f, 13) << "step " << step << " came on frame " << f;
    }
    last_f = f;
    ++step;
  }
  // The checks in the loop run only when the pattern changes, so dots that never move are caught
  // here.
  EXPECT_EQ(step, 6);
}

TEST(LoadingDots, APatternOutsideTheCycleStaysAndPauseHoldsTheCycle) {
  {
    test::FixtureAssets a;
    a.write("scenes/01-dots.json", dots_scene("010", 0.2f));
    test::TestGame g(a.root());
    g.load(1);
    // 120 frames are 2 s, ten thresholds of 0.2 s: time enough for a step if "010" led anywhere.
    for (int i = 0; i < 120; ++i) g.frame();
    EXPECT_EQ(pattern(g), "010");
  }
  test::FixtureAssets a;
  a.write("scenes/01-dots.json", dots_scene("000", 0.2f));
  test::TestGame g(a.root());
  g.load(1);
  // Frames still run at time scale 0 but add no game time, which is what the dots and the bar
  // count.
  g.engine().time().set_time_scale(0);
  for (int i = 0; i < 120; ++i) g.frame();
  EXPECT_EQ(pattern(g), "000") << "paused: no game time, no step";
  auto* bar = g.find("Canvas/Bar")->get_component<eng::Image>();
  EXPECT_FLOAT_EQ(bar->fillAmount, 0.5f) << "paused: the bar stands still too";
}

TEST(LoadingImage, HalfFullIsFullOneAndAQuarterSecondsLaterAndStaysFull) {
  test::FixtureAssets a;
  a.write("scenes/01-dots.json", dots_scene("000", 0.2f));
  test::TestGame g(a.root());
  g.load(1);
  auto* bar = g.find("Canvas/Bar")->get_component<eng::Image>();
  // Going from 0.5 to 1 in 1.25 s is 0.4 a second, so 1.2 s gives about 0.98. At 1.3 s the sum
  // would be 1.02, which shows that the fill stops at 1.
  g.run_until(1.2);
  EXPECT_LT(bar->fillAmount, 1.0f);
  EXPECT_GT(bar->fillAmount, 0.95f);
  g.run_until(1.3);
  EXPECT_FLOAT_EQ(bar->fillAmount, 1.0f);
  g.run_until(5);
  EXPECT_FLOAT_EQ(bar->fillAmount, 1.0f);
}

// One panel's path. FromTop and FromRight start a screen size away on the positive side.
// FromBottom and FromLeft start at minus the screen size plus the designed offset: y 100 gives
// -(1920 + 100) = -2020. One frame at half the distance then gives (-2020 + 100) / 2 = -960.
struct SlideCase {
  const char* name;
  const char* side;
  float smooth;
  eng::Vec2 designed;
  eng::Vec2 placed;          // where the panel is put when it is shown
  eng::Vec2 after_one;       // after the first frame
  eng::Vec2 after_close;     // where it rests after CloseWindow
};

class Slide : public ::testing::TestWithParam<SlideCase> {};

TEST_P(Slide, ShownOffTheScreenEasedInAndClosedUpwards) {
  const SlideCase& c = GetParam();
  test::FixtureAssets a;
  a.write("scenes/01-panel.json",
          std::string(R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"Panel","active":false,"components":[{"type":"RectTransform","anchoredPosition":[)") +
              std::to_string(c.designed.x) + "," + std::to_string(c.designed.y) +
              R"(]},{"type":"UI_SlideIn","slideType":")" + c.side + R"(","smooth":)" + std::to_string(c.smooth) +
              "}]}]}]}");
  test::TestGame g(a.root());
  g.engine().device().screen_width = 1080;
  g.engine().device().screen_height = 1920;
  g.load(1);
  g.frame();
  eng::GameObject* panel = g.find("Canvas/Panel");
  auto* rt = panel->get_component<eng::RectTransform>();
  // Placing happens during activation: the position is read before another frame runs, so the
  // panel is never drawn at its designed place first.
  panel->set_active(true);
  EXPECT_FLOAT_EQ(rt->anchoredPosition.x, c.placed.x) << c.name;
  EXPECT_FLOAT_EQ(rt->anchoredPosition.y, c.placed.y) << c.name;
  g.frame();
  EXPECT_NEAR(rt->anchoredPosition.x, c.after_one.x, 0.01f) << c.name;
  EXPECT_NEAR(rt->anchoredPosition.y, c.after_one.y, 0.01f) << c.name;
  panel->get_component<UI_SlideIn>()->CloseWindow();
  // At half the distance per frame, the 1440 from 960 to 2400 shrink below 0.5 after 12 frames, so
  // 200 are ample. Panels from the sides ignore the close and use these frames to finish sliding
  // in.
  for (int i = 0; i < 200; ++i) g.frame();
  EXPECT_NEAR(rt->anchoredPosition.x, c.after_close.x, 0.5f) << c.name;
  EXPECT_NEAR(rt->anchoredPosition.y, c.after_close.y, 0.5f) << c.name;
}

// smooth 0.5: w = 3·0.25 − 2·0.125 = 0.5 of the remaining distance per frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, Slide,
    ::testing::Values(SlideCase{"from_top", "FromTop", 0.5f, {0, 0}, {0, 1920}, {0, 960}, {0, 2400}},
                      SlideCase{"from_bottom", "FromBottom", 0.5f, {0, 100}, {0, -2020}, {0, -960}, {0, 2400}},
                      SlideCase{"from_left_ignores_close", "FromLeft", 0.5f, {30, 40}, {-1110, 40}, {-540, 40},
                                {30, 40}},
                      SlideCase{"from_right", "FromRight", 0.5f, {0, 0}, {1080, 0}, {540, 0}, {0, 0}},
                      SlideCase{"smooth_one_arrives_at_once", "FromTop", 1.0f, {0, 0}, {0, 1920}, {0, 0}, {0, 2400}},
                      SlideCase{"smooth_above_one_too", "FromBottom", 3.0f, {0, 0}, {0, -1920}, {0, 0}, {0, 2400}},
                      SlideCase{"smooth_zero_stays_off", "FromTop", 0.0f, {0, 0}, {0, 1920}, {0, 1920}, {0, 1920}},
                      SlideCase{"smooth_below_zero_too", "FromRight", -1.0f, {0, 0}, {1080, 0}, {1080, 0},
                                {1080, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Slide, ReopenedAfterACloseEasesTowardTheClosedPlace) {
  test::FixtureAssets a;
  a.write("scenes/01-panel.json", R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"Panel","active":false,"components":[{"type":"RectTransform"},
        {"type":"UI_SlideIn","slideType":"FromTop","smooth":1}]}]}]})");
  test::TestGame g(a.root());
  g.engine().device().screen_width = 1080;
  g.engine().device().screen_height = 1920;
  g.load(1);
  g.frame();
  eng::GameObject* panel = g.find("Canvas/Panel");
  auto* slide = panel->get_component<UI_SlideIn>();
  panel->set_active(true);
  g.frame();
  slide->CloseWindow();
  // With smooth 1 a single frame covers the whole distance, so the panel stands at 2400 before it
  // is hidden.
  g.frame();
  panel->set_active(false);
  panel->set_active(true);
  // Shown again: moved a screen up from where it was (2400), then straight to the closed place.
  EXPECT_FLOAT_EQ(slide->current().y, 2400 + 1920);
  g.frame();
  EXPECT_FLOAT_EQ(slide->current().y, 2400);
}

TEST(ScreenshotKey, HeadlessLogsItsLineWritesNothingAndKeepsTheNumber) {
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.prefs().set_int(keys::number, 4);
  g.load(1);
  g.frame();
  // Drops the events of the setup, including the write of the number above, so that the checks
  // below see only what the key caused.
  g.clear_events();
  g.engine().input().push_key("G");
  g.frame();
  g.frame();
  bool logged = false, warned = false;
  for (auto& e : g.events_of("log")) {
    if (e["text"] == "DDDDDDDDDDDDDD") logged = true;
    if (e["level"] == "warning" && e["text"].get<std::string>().find("ScreenShot-1080X1920-4.png") != std::string::npos)
      warned = true;
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(warned) << "the capture says why nothing was written";
  EXPECT_EQ(g.prefs().get_int(keys::number, 0), 4);
  // Reading 4 back would also pass if the counter were raised and put back; the events since the
  // clear rule that out.
  for (auto& e : g.events_of("pref")) EXPECT_NE(e["key"], keys::number) << "the counter is not raised";
}

}  // namespace
