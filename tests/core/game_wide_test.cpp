// The game-wide values: a new game in the same process starts from their program-start
// values, whatever the game before it left in them.
#include <gtest/gtest.h>

#include <string>

#include "core/game_manager.h"
#include "core/game_wide.h"
#include "core/keys.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

struct Counters {
  GAME_WIDE(int, started, 5);
  GAME_WIDE(std::string, name, "first");
};

TEST(GameWide, ADeclaredValueIsPutBackToItsStartValue) {
  EXPECT_EQ(Counters::started, 5);
  Counters::started = 40;
  Counters::name = "changed";
  reset_game_wide_values();
  EXPECT_EQ(Counters::started, 5);
  EXPECT_EQ(Counters::name, "first");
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
  EXPECT_FALSE(GameManager::gameStart);
  EXPECT_EQ(GameManager::prevScore, 0);
  EXPECT_EQ(GameManager::distanceMultiplayer, 4.0f);
  EXPECT_FALSE(UIManager::ShowLevleSlectionMenu);
  EXPECT_TRUE(UIManager::soundOn);
  EXPECT_TRUE(UIManager::vibraion_On);
  EXPECT_EQ(GameManager::Instance(), nullptr);
  EXPECT_EQ(UIManager::Instance(), nullptr);
}

}  // namespace
