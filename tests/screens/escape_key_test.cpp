// Escape does what a phone's back button does: it pauses a run and resumes it, and steps
// back through the menus (the level selection to the menu, the menu to the exit question and
// back).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keys.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

struct Step {
  const char* shown;  // the screen shown after the press
  float time_scale;
};

struct EscapeCase {
  const char* name;
  int scene;
  const char* start;  // the screen shown before the first press
  std::vector<Step> steps;
};

class EscapeKey : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeKey, StepsBackAsTheBackButtonWould) {
  const EscapeCase& c = GetParam();
  test::TestGame g;
  g.prefs().set_int(keys::FirstTime, 1);
  g.load(c.scene);
  g.run_until(0.5);
  auto shown = [&](const std::string& s) { return g.find("Hub/Canvas/" + s)->active_self(); };
  if (std::string(c.start) == "LevelSelectionMenu") {
    g.component<UIManager>()->Show_Level_SelMenu();
    g.frame();
  }
  ASSERT_TRUE(shown(c.start));
  for (size_t i = 0; i < c.steps.size(); ++i) {
    g.engine().input().push_key("Escape");
    g.frame();
    g.frame();
    EXPECT_TRUE(shown(c.steps[i].shown)) << "press " << i + 1 << ": " << c.steps[i].shown << " is not shown";
    EXPECT_FLOAT_EQ(g.engine().time().time_scale(), c.steps[i].time_scale) << "press " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeKey,
    ::testing::Values(EscapeCase{"run_pauses_and_resumes", 1, "GameOnScreen", {{"PauseMenu", 0}, {"GameOnScreen", 1}}},
                      EscapeCase{"menu_asks_to_exit_and_back", 0, "MenuScreen",
                                 {{"ExitConfirmationMenu", 1}, {"MenuScreen", 1}}},
                      EscapeCase{"level_selection_back_to_menu", 0, "LevelSelectionMenu", {{"MenuScreen", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
