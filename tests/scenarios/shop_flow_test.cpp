// The shop played as a player would, headless: from the main menu into the shop, a dance
// bought with cash and a colour with diamonds, back to the menu's level selection, the first
// course played through, and the runner in its bought colour dancing the bought dance.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "app/script.h"
#include "app/script_driver.h"
#include "platform/render/render.h"
#include "shop/model.h"
#include "support/temp_dir.h"
#include "support/test_game.h"

namespace {

class ShopFlow : public ::testing::Test {
 protected:
  // Runs frames until scene `index` is the active one (at most `seconds`).
  void until_scene(int index, double seconds) {
    double end = game.now() + seconds;
    while (game.engine().active_build_index() != index && game.now() < end) game.frame();
    ASSERT_EQ(game.engine().active_build_index(), index);
    game.frame();
  }
  int saved(const char* key) { return game.prefs().get_int(key, -1); }
  eng::Vec3 part_colour(const std::string& path) {
    return game.find(path)->get_component<eng::MeshRenderer>()->materials().front().color;
  }

  test::TestGame game{test::real_assets(), 11};
};

TEST_F(ShopFlow, BoughtInTheShopWornAndDancedOnTheCourse) {
  game.prefs().set_int("FirstTime", 1);
  game.prefs().set_int("Cash", 150);
  game.prefs().set_int("QuillbarDiamond", 60);
  game.load(0);
  game.frame();
  game.press("ShopButton");
  until_scene(13, 2);

  game.press("DancesPanel/Item1");  // the second dance, viewed: the preview dances it
  game.press("DancesPanel/UnlockButton");
  EXPECT_EQ(saved("Cash"), 0) << "the dance shop's unlock button takes cash";
  EXPECT_EQ(saved("Quillbar1_Unlock"), 1);
  EXPECT_EQ(saved("Quillbar_Selected"), 1);
  game.press("TabColours");
  game.press("ColoursPanel/Item3");
  game.press("ColoursPanel/UnlockButton");
  EXPECT_EQ(saved("QuillbarDiamond"), 0) << "the colour shop's unlock button takes diamonds";
  EXPECT_EQ(saved("QuillbarTexture3_Unlock"), 1);
  EXPECT_EQ(saved("QuillbarTexture_Selected"), 3);

  game.press("BackButton");
  until_scene(0, 2);
  EXPECT_TRUE(game.find("Hub/Canvas/LevelSelectionMenu")->active_self()) << "back from the shop on the level selection";
  EXPECT_FALSE(game.find("Hub/Canvas/MenuScreen")->active_self());

  game.press("Level1");
  until_scene(1, 3);
  const double start = game.now();
  const ModelColor& c3 = game.find("PlayerRoot/Runner")->get_component<Model>()->colors.at(3);
  EXPECT_EQ(part_colour("PlayerRoot/Runner/Body/Torso"), (eng::Vec3{c3.r, c3.g, c3.b}));

  // The first course's scripted player, its times counted from the level's start.
  std::vector<app::ScriptLine> lines;
  app::ScriptError err;
  ASSERT_TRUE(app::parse_script(std::string(HOPRUSH_SCENARIOS) + "/level1_solution.txt", lines, err)) << err.message;
  app::ScriptDriver script("level1_solution.txt", lines);
  ASSERT_TRUE(script.attach(game.engine(), err)) << err.message;
  game.clear_events();
  while (script.run_due(game.engine(), game.now() - start) == app::ScriptDriver::Status::Running) game.frame();

  std::vector<std::string> dances;
  for (auto& e : game.events_of("anim"))
    if (e["object"] == "Runner" && e["clip"].get<std::string>().rfind("dance", 0) == 0) dances.push_back(e["clip"]);
  EXPECT_EQ(dances, std::vector<std::string>{"dance2"});
  EXPECT_EQ(part_colour("PlayerRoot/Runner/Body/Torso"), (eng::Vec3{c3.r, c3.g, c3.b}));
  EXPECT_EQ(part_colour("PlayerRoot/Runner/Body/ArmR"), (eng::Vec3{c3.r, c3.g, c3.b}));
}

// A script reaches both forms of one name: without an argument the viewed item for the
// shop's own currency, with one the listed item for the other.
TEST(ShopScript, CallsReachBothFormsOfPurchaseBtn) {
  test::TempDir tmp{"shop_script"};
  const std::string bin = HOPRUSH_BINARY, data = (tmp.path() / "data").string();
  for (const char* kv : {"Cash 1000", "QuillbarDiamond 1000"})
    ASSERT_EQ(std::system((bin + " prefs set " + kv + " --data-dir " + data + " >/dev/null 2>&1").c_str()), 0);
  std::string script = (tmp.path() / "s.txt").string();
  std::ofstream(script) << "0.2 call ShopManager.SelBtn_Clicked 1\n"
                           "0.3 call ShopManager.Purchase_Btn\n"
                           "0.4 call ShopManager.Purchase_Btn 3\n"
                           "0.5 quit\n";
  int rc = std::system((bin + " run --headless --scene 13 --script " + script + " --data-dir " + data + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(WEXITSTATUS(rc), 0);
  auto get = [&](const char* key) {
    std::string out = (tmp.path() / "v.txt").string();
    std::system((bin + " prefs get " + key + " --data-dir " + data + " >" + out + " 2>/dev/null").c_str());
    std::ifstream in(out);
    int v = -1;
    in >> v;
    return v;
  };
  EXPECT_EQ(get("Quillbar1_Unlock"), 1);
  EXPECT_EQ(get("Quillbar_Selected"), 1) << "bought for cash and selected";
  EXPECT_EQ(get("Quillbar3_Unlock"), 1);
  EXPECT_EQ(get("Cash"), 850);
  EXPECT_EQ(get("QuillbarDiamond"), 500) << "the third dance for diamonds";
}

}  // namespace
