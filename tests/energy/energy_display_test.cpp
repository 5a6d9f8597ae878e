// The energy display and the presentation's small pieces on the real wheel screen: the label's
// two formats, the fill bar, the pop-up's half second, the shine's steady turn and the prize
// picture's pop.
#include <gtest/gtest.h>

#include <cmath>

#include "core/keys.h"
#include "energy/time_span_energy_bars.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

const char* kScreen = "Hub/Canvas/LuckyWheel/LuckySpinner";

struct Menu {
  Menu() {
    game.prefs().set_int(keys::FirstTime, 1);
    game.load(0);
    game.frame();
    energy = TimeSpanEnergyBars::Instance();
    UIManager::Instance()->Show_LuckySpinner();
    game.frame();
  }
  eng::GameObject* obj(const std::string& rel) { return game.find(std::string(kScreen) + "/" + rel); }
  std::string label() { return obj("EnergyPanel/EnergyLabel")->get_component<eng::Text>()->text; }
  void seconds(double s) {
    for (int i = 0; i < static_cast<int>(std::lround(s * 60)); ++i) game.frame();
  }
  test::TestGame game;
  TimeSpanEnergyBars* energy = nullptr;
};

TEST(EnergyDisplay, LabelsAndBarFollowTheSavedCount) {
  Menu m;
  ASSERT_TRUE(m.energy);
  EXPECT_EQ(m.label(), "1/9");  // the first run fills the store
  EXPECT_EQ(m.game.find("Hub/Canvas/MenuScreen/WheelButton/WheelEnergyBadge/WheelEnergyLabel")
                ->get_component<eng::Text>()->text,
            "1/9");
  auto* bar = m.obj("EnergyPanel/EnergyBar")->get_component<eng::Image>();
  EXPECT_NEAR(bar->fillAmount, 1.0f / 9, 1e-6f);
  m.energy->isMenuScreen = false;
  m.energy->Update_Text();
  EXPECT_EQ(m.label(), "Energies left  1");
  // The bar and labels read a missing count as 9.
  m.game.prefs().erase(keys::EnergyBars);
  m.energy->isMenuScreen = true;
  m.energy->UpdateEnergyBars();
  EXPECT_EQ(m.label(), "9/9");
  EXPECT_NEAR(bar->fillAmount, 1.0f, 1e-6f);
  // A spend: no icon, slot 0 shown, the count-down holder shown by the next frame.
  m.game.prefs().set_int(keys::EnergyBars, 1);
  m.energy->ReduceLife();
  m.game.frame();
  EXPECT_EQ(m.label(), "0/9");
  EXPECT_FALSE(m.obj("EnergyPanel/EnergyIcon")->active_self());
  EXPECT_TRUE(m.obj("EnergyPanel/EnergyUsed")->active_self());
  EXPECT_TRUE(m.obj("EnergyPanel/NextEnergy")->active_self());
  EXPECT_EQ(m.obj("EnergyPanel/NextEnergy/NextEnergyLabel")->get_component<eng::Text>()->text, "0:59:59");
}

TEST(EnergyDisplay, ThePopUpShowsForHalfASecond) {
  Menu m;
  eng::GameObject* pop = m.obj("EnergyPanel/NoEnergyHint");
  m.energy->Show_Pop();
  EXPECT_TRUE(pop->active_self());
  m.seconds(0.45);
  EXPECT_TRUE(pop->active_self());
  m.seconds(0.1);
  EXPECT_FALSE(pop->active_self());
}

TEST(Presentation, TheShineTurnsSteadilyAndThePicturePopsWhenShown) {
  Menu m;
  eng::GameObject* shine = m.obj("RewardLayer/Shine");
  shine->set_active(true);
  m.game.frame();  // its first frame: no turn
  EXPECT_NEAR(shine->local_euler().z, 0, 1e-4);
  m.seconds(1);
  EXPECT_NEAR(shine->local_euler().z, 20, 0.05);  // anticlockwise, 20° a second
  eng::GameObject* pic = m.obj("RewardLayer/RewardDisc/RewardPicture");
  pic->set_active(true);
  m.seconds(0.2);
  EXPECT_NEAR(pic->local_scale().x, 1.7f, 0.02f);
  EXPECT_NEAR(pic->local_scale().y, 1.7f, 0.02f);
  EXPECT_NEAR(pic->local_scale().z, 1.0f, 1e-6f);
  m.seconds(0.25);
  EXPECT_NEAR(pic->local_scale().x, 1.0f, 1e-4f);
  EXPECT_NEAR(pic->local_scale().y, 1.0f, 1e-4f);
}

}  // namespace
