// The level label of a course and the menu's play control: a saved "Completed_Levels" decides
// as it always has; without it the label names the course played and play opens the next
// level to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/keys.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

struct LabelCase {
  const char* name;
  std::optional<int> completed_levels;  // "Completed_Levels" as saved, if at all
  int completed;                        // "CompletedLeves"
  int scene;                            // the course shown
  const char* label;
  int play_opens;                       // the scene the play control loads; -1: the last level
};

class LevelLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LevelLabel, NamesTheLevelAndPlayOpensTheNextOne) {
  const LabelCase& c = GetParam();
  {
    test::TestGame g;
    g.prefs().set_int(keys::FirstTime, 1);
    g.prefs().set_int(keys::CompletedLeves, c.completed);
    if (c.completed_levels) g.prefs().set_int(keys::Completed_Levels, *c.completed_levels);
    g.load(c.scene);
    g.frame();
    EXPECT_EQ(g.find("Hub/Canvas/GameOnScreen/LevelNoLabel")->get_component<eng::Text>()->text, c.label);
  }
  test::TestGame g;
  g.prefs().set_int(keys::CompletedLeves, c.completed);
  if (c.completed_levels) g.prefs().set_int(keys::Completed_Levels, *c.completed_levels);
  g.load(0);
  g.frame();
  g.component<UIManager>()->Play_Btn_Click();
  g.run_until(0.5);
  int last_level = 1;  // the highest level the build holds (the shop's scene comes after them)
  for (int i : g.engine().assets().scene_indices())
    if (i <= 12) last_level = std::max(last_level, i);
  EXPECT_EQ(g.engine().active_build_index(), c.play_opens < 0 ? last_level : c.play_opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelLabel,
    ::testing::Values(LabelCase{"fresh_player", std::nullopt, 0, 1, "Level no   1", 1},
                      LabelCase{"second_course_after_the_first", std::nullopt, 1, 2, "Level no   2", 2},
                      LabelCase{"replaying_the_first", std::nullopt, 2, 1, "Level no   1", 3},
                      LabelCase{"every_level_won_opens_the_last", std::nullopt, 12, 1, "Level no   1", -1},
                      LabelCase{"saved_choice_decides", 2, 0, 1, "Level no   2", 2},
                      LabelCase{"saved_choice_past_the_levels_takes_loaded_level", 40, 0, 1, "Level no   40", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
