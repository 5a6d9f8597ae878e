// The game context: a new game in the same process starts from the program-start values,
// whatever the game before it left in them; the classes' names for them are the context's.
#include <gtest/gtest.h>

#include <string>

#include "core/game_manager.h"
#include "core/game_context.h"
#include "core/keys.h"
#include "game/game_types.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

// The values every game starts from.
void expect_program_start_values() {
  EXPECT_FALSE(GameManager::gameStart);
  EXPECT_EQ(GameManager::prevScore, 0);
  EXPECT_EQ(GameManager::distanceMultiplayer, 4.0f);
  EXPECT_FALSE(UIManager::ShowLevleSlectionMenu);
  EXPECT_TRUE(UIManager::soundOn);
  EXPECT_TRUE(UIManager::vibraion_On);
}

TEST(GameWide, TheClassesNamesAreTheContextsValuesAndAResetPutsThemAllBack) {
  GameContext& c = game_context();
  EXPECT_EQ(&GameManager::gameStart, &c.gameStart);
  EXPECT_EQ(&UIManager::soundOn, &c.soundOn);
  EXPECT_EQ(&GameManager::instance, &c.controller);
  EXPECT_EQ(&UIManager::instance, &c.hub);
  GameManager::gameStart = true;
  GameManager::prevScore = 7;
  GameManager::distanceMultiplayer = 2;
  UIManager::ShowLevleSlectionMenu = true;
  UIManager::soundOn = false;
  UIManager::vibraion_On = false;
  EXPECT_TRUE(c.gameStart && c.ShowLevleSlectionMenu && !c.soundOn && !c.vibraion_On);
  EXPECT_EQ(c.prevScore, 7);
  EXPECT_EQ(c.distanceMultiplayer, 2.0f);
  reset_game_statics();
  expect_program_start_values();
}

TEST(GameWide, ANewGameStartsFromTheProgramStartValues) {
  {
    test::TestGame g;
    g.prefs().set_int(keys::FirstTime, 1);  // the tutorial was seen
    g.load(1);
    g.run_until(4.5);  // the count-down is over: a run is in progress
    ASSERT_TRUE(GameManager::gameStart);
    ASSERT_NE(GameManager::Instance(), nullptr);
    ASSERT_NE(UIManager::Instance(), nullptr);
    UIManager::ShowLevleSlectionMenu = true;
    UIManager::soundOn = false;
    UIManager::vibraion_On = false;
    GameManager::prevScore = 12;
    GameManager::distanceMultiplayer = 1;
  }
  expect_program_start_values();
  EXPECT_EQ(GameManager::Instance(), nullptr);
  EXPECT_EQ(UIManager::Instance(), nullptr);
}

}  // namespace
