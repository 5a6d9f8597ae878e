// Menus by keys and pad: over each screen the arrows walk the buttons in reading order (the
// locked levels and what a press would not reach passed by), Enter and the pad's A press the
// focused one, the pointer hides the focus. The pad holds the play field with a shoulder, a
// trigger or the stick, jumps with A, steps back with B, pauses with Start and when pulled out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keys.h"
#include "platform/ui/button.h"
#include "platform/scene/ui_focus.h"
#include "platform/ui/ui_world.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

struct FocusCase {
  const char* name;
  int scene;
  const char* show;  // a UIManager operation that opens the screen first, or ""
  std::vector<std::string> keys;
  std::vector<std::string> focus;  // where the focus rests after each key
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class MenuFocus : public ::testing::TestWithParam<FocusCase> {};

std::string focused(test::TestGame& g) {
  eng::Button* b = g.scene().ui().focus.get();
  return b && g.scene().ui().focus_shown ? b->object().name() : "";
}

TEST_P(MenuFocus, ArrowsWalkTheShownButtonsInReadingOrder) {
  const FocusCase& c = GetParam();
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.prefs().set_int("CompletedLeves", 2);  // levels 1 to 3 open, 4 to 12 locked
  g.load(c.scene);
  g.run_until(c.scene == 1 ? 4.5 : 0.5);
  if (*c.show) {
    g.engine().registry().find("UIManager")->find_op(c.show, false)->call(*g.component<UIManager>(), eng::Arg{});
    // While a panel slides in (the pause menu comes from the top) a press would miss its
    // buttons, and so does the focus.
    if (std::string(c.show) == "Pause_Btn") {
      g.engine().input().push_key("Right");
      g.frame();
      EXPECT_EQ(focused(g), "") << "the focus went to a button still sliding in";
      g.scene().ui().focus = {};
    }
    for (int i = 0; i < 40; ++i) g.frame();
  }
  ASSERT_EQ(c.keys.size(), c.focus.size());
  for (size_t i = 0; i < c.keys.size(); ++i) {
    const std::string& k = c.keys[i];
    if (k.rfind("pad ", 0) == 0) g.engine().input().push_pad({eng::PadEvent::ButtonDown, k.substr(4), 0});
    else g.engine().input().push_key(k);
    g.frame();
    EXPECT_EQ(focused(g), c.focus[i]) << "after " << k << " (press " << i + 1 << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuFocus,
    ::testing::Values(
        // The first arrow shows the focus on the first button; the row below holds three.
        FocusCase{"menu_down_and_round",
                  0,
                  "",
                  {"Down", "Down", "Down", "Down", "Down", "Left", "Up"},
                  {"WheelButton", "PlayButton", "ShopButton", "VibrationButton", "WheelButton", "ExitButton",
                   "ShopButton"}},
        FocusCase{"menu_right_in_reading_order",
                  0,
                  "",
                  {"Right", "Right", "Right", "Right", "Right", "Right", "Right"},
                  {"WheelButton", "PlayButton", "ShopButton", "SoundButton", "VibrationButton", "ExitButton",
                   "WheelButton"}},
        FocusCase{"level_selection_skips_locked_levels",
                  0,
                  "Show_Level_SelMenu",
                  {"Right", "Right", "Right", "Right", "Right", "Left"},
                  {"Level1", "Level2", "Level3", "BackButton", "Level1", "BackButton"}},
        FocusCase{"exit_question", 0, "show_ExitScreen", {"Right", "Right", "Right"}, {"YesButton", "NoButton", "YesButton"}},
        FocusCase{"lucky_wheel", 0, "Show_LuckySpinner", {"Right", "Right"}, {"CloseButton", "SpinButton"}},
        FocusCase{"pause_menu",
                  1,
                  "Pause_Btn",
                  {"Right", "Right", "Right", "Right", "Right"},
                  {"ResumeButton", "RetryButton", "HomeButton", "SoundButton", "ResumeButton"}},
        FocusCase{"game_screen", 1, "", {"Right", "Right", "Right"}, {"MenuButton", "PauseToggle", "JumpButton"}},
        FocusCase{"shop_scene",
                  13,
                  "",
                  {"Right", "Right", "Right", "Right"},
                  {"BackButton", "TabDances", "TabColours", "Item0"}},
        FocusCase{"pad_dpad_like_the_arrows",
                  0,
                  "",
                  {"pad dpdown", "pad dpdown", "pad dpright", "pad dpleft", "pad dpup"},
                  {"WheelButton", "PlayButton", "ShopButton", "PlayButton", "WheelButton"}}),
    [](const ::testing::TestParamInfo<FocusCase>& i) { return std::string(i.param.name); });

TEST(MenuFocus, EnterAndPadAPressTheFocusedButtonAndThePointerHidesTheFocus) {
  for (const char* press : {"Return", "pad a"}) {
    test::TestGame g;
    g.prefs().set_int(keys::FirstTime, 1);
    g.load(0);
    g.run_until(0.5);
    // Enter with no focus shown presses nothing.
    g.engine().input().push_key("Return");
    g.frame();
    EXPECT_TRUE(g.events_of("click").empty()) << press;
    g.engine().input().push_key("Down");
    g.engine().input().push_key("Down");
    g.engine().input().push_key("Down");
    g.frame();
    ASSERT_EQ(focused(g), "ShopButton");
    auto push_press = [&] {
      if (std::string(press) == "Return") g.engine().input().push_key("Return");
      else g.engine().input().push_pad({eng::PadEvent::ButtonDown, "a", 0});
    };
    push_press();
    g.frame();
    auto clicks = g.events_of("click");
    ASSERT_EQ(clicks.size(), 1u) << press;
    EXPECT_EQ(clicks[0]["object"], "ShopButton");
    // A touch anywhere hides it: Enter presses nothing more.
    g.engine().input().push_pointer({eng::PointerEvent::Down, 5, 500});
    g.engine().input().push_pointer({eng::PointerEvent::Up, 5, 500});
    g.frame();
    EXPECT_EQ(focused(g), "");
    EXPECT_EQ(eng::shown_ui_focus(g.engine()), nullptr);
    g.clear_events();
    push_press();
    g.frame();
    EXPECT_TRUE(g.events_of("click").empty()) << press;
  }
}

// Level 1 past its count-down: the run is on.
void start_run(test::TestGame& g) {
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(1);
  g.run_until(4.5);
}

struct PadCase {
  const char* name;
  std::vector<eng::PadEvent> press, release;  // what holds the play field, and lets it go
};
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class PadHold : public ::testing::TestWithParam<PadCase> {};

std::vector<std::string> holds(test::TestGame& g) {
  std::vector<std::string> out;
  for (auto& e : g.events_of("hold")) out.push_back(e["value"]);
  return out;
}

TEST_P(PadHold, HoldsThePlayFieldAndTheRunnerRuns) {
  const PadCase& c = GetParam();
  test::TestGame g;
  start_run(g);
  g.clear_events();
  for (auto& e : c.press) g.engine().input().push_pad(e);
  g.run_until(5.5);
  EXPECT_EQ(holds(g), std::vector<std::string>{"press"});
  g.run_until(6.0);
  EXPECT_TRUE(g.component<PlayerMover>()->movePlayer) << "the runner does not run while the pad holds";
  for (auto& e : c.release) g.engine().input().push_pad(e);
  g.frame();
  EXPECT_EQ(holds(g), (std::vector<std::string>{"press", "release"}));
  EXPECT_FALSE(g.component<PlayerMover>()->movePlayer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadHold,
    ::testing::Values(
        PadCase{"left_shoulder", {{eng::PadEvent::ButtonDown, "leftshoulder", 0}}, {{eng::PadEvent::ButtonUp, "leftshoulder", 0}}},
        // Two held at once: the field goes only when both are let go.
        PadCase{"both_shoulders",
                {{eng::PadEvent::ButtonDown, "leftshoulder", 0}, {eng::PadEvent::ButtonDown, "rightshoulder", 0}},
                {{eng::PadEvent::ButtonUp, "leftshoulder", 0}, {eng::PadEvent::ButtonUp, "rightshoulder", 0}}},
        // A trigger past half way holds; back at a third it still holds; under that it lets go.
        PadCase{"right_trigger",
                {{eng::PadEvent::Axis, "righttrigger", 0.2f}, {eng::PadEvent::Axis, "righttrigger", 0.8f},
                 {eng::PadEvent::Axis, "righttrigger", 0.4f}},
                {{eng::PadEvent::Axis, "righttrigger", 0.1f}}},
        PadCase{"left_stick_pushed",
                {{eng::PadEvent::Axis, "leftx", 0.45f}, {eng::PadEvent::Axis, "lefty", -0.45f}},
                {{eng::PadEvent::Axis, "leftx", 0.0f}, {eng::PadEvent::Axis, "lefty", 0.0f}}},
        PadCase{"pulled_out_while_held", {{eng::PadEvent::ButtonDown, "rightshoulder", 0}}, {{eng::PadEvent::Removed, "", 0}}}),
    [](const ::testing::TestParamInfo<PadCase>& i) { return std::string(i.param.name); });

struct PadButtonCase {
  const char* name;
  eng::PadEvent event;
  float time_scale;       // after it, in a run
  const char* clicked;    // the button it clicked, or ""
};
void PrintTo(const PadButtonCase& c, std::ostream* os) { *os << c.name; }

class PadButtons : public ::testing::TestWithParam<PadButtonCase> {};

TEST_P(PadButtons, InARun) {
  const PadButtonCase& c = GetParam();
  test::TestGame g;
  start_run(g);
  g.engine().input().push_pad({eng::PadEvent::Added, "", 0});
  g.frame();
  g.clear_events();
  g.engine().input().push_pad(c.event);
  g.frame();
  g.frame();
  EXPECT_FLOAT_EQ(g.engine().time().time_scale(), c.time_scale);
  auto clicks = g.events_of("click");
  if (*c.clicked) {
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks[0]["object"], c.clicked);
  } else {
    EXPECT_TRUE(clicks.empty());
  }
  if (c.time_scale == 0) EXPECT_TRUE(g.find("Hub/Canvas/PauseMenu")->active_self());
}

TEST(PadButtons, StartInThePauseResumes) {
  test::TestGame g;
  start_run(g);
  g.engine().input().push_pad({eng::PadEvent::ButtonDown, "start", 0});
  g.frame();
  ASSERT_FLOAT_EQ(g.engine().time().time_scale(), 0);
  for (int i = 0; i < 40; ++i) g.frame();  // the pause menu slides in
  g.engine().input().push_pad({eng::PadEvent::ButtonDown, "start", 0});
  g.frame();
  EXPECT_FLOAT_EQ(g.engine().time().time_scale(), 1);
  EXPECT_TRUE(g.find("Hub/Canvas/GameOnScreen")->active_self());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadButtons,
    ::testing::Values(PadButtonCase{"a_jumps", {eng::PadEvent::ButtonDown, "a", 0}, 1, "JumpButton"},
                      PadButtonCase{"b_is_escape", {eng::PadEvent::ButtonDown, "b", 0}, 0, "MenuButton"},
                      PadButtonCase{"start_pauses", {eng::PadEvent::ButtonDown, "start", 0}, 0, ""},
                      PadButtonCase{"pulled_out_pauses", {eng::PadEvent::Removed, "", 0}, 0, ""},
                      PadButtonCase{"plugged_in_again_plays_on", {eng::PadEvent::Added, "", 0}, 1, ""}),
    [](const ::testing::TestParamInfo<PadButtonCase>& i) { return std::string(i.param.name); });

}  // namespace
