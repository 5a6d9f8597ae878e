// Reduced motion: a hit shakes nothing and shows a calm outline instead of the red flash, a
// locked level does not wobble, the "GO!" does not pop; the game itself plays the same (its
// trace differs only in the hit's cue).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/keys.h"
#include "platform/render/render.h"
#include "platform/ui/image.h"
#include "screens/ui_manager.h"
#include "support/program.h"
#include "support/skips.h"
#include "support/temp_dir.h"
#include "support/test_game.h"

namespace {

struct Seen {
  float shake = 0;         // the largest swing of the eye
  std::string flash_sprite;
  float flash_alpha = 0;   // the largest
  float wobble = 0;        // of the locked level button, degrees
};

Seen hit_and_locked_level(bool reduced) {
  app::CommonOptions o;
  o.reduced_motion = reduced;
  Seen seen;
  {
    test::TestGame g(o);
    g.prefs().set_int(keys::FirstTime, 1);
    g.load(1);
    g.run_until(5.0);
    g.component<UIManager>()->ReduceLife();
    eng::Camera* cam = g.scene().find_component<eng::Camera>();
    eng::GameObject* flash = g.find("Hub/Canvas/GameOnScreen/HitFlash");
    EXPECT_NE(flash, nullptr);
    if (!flash) return seen;
    for (int i = 0; i < 30; ++i) {
      g.frame();
      if (cam) seen.shake = std::max(seen.shake, std::fabs(cam->shake.x) + std::fabs(cam->shake.y) + std::fabs(cam->shake.z));
      if (flash->active_self()) {
        auto* img = flash->get_component<eng::Image>();
        seen.flash_sprite = img->sprite;
        seen.flash_alpha = std::max(seen.flash_alpha, img->alpha);
      }
    }
  }
  {
    test::TestGame g(o);
    g.load(0);
    g.run_until(0.5);
    g.component<UIManager>()->Show_Level_SelMenu();
    g.frame();
    g.component<UIManager>()->Load_Level(2);  // locked with nothing saved
    eng::GameObject* button = g.find("Hub/Canvas/LevelSelectionMenu/Grid/Level2");
    EXPECT_NE(button, nullptr);
    if (!button) return seen;
    for (int i = 0; i < 20; ++i) {
      g.frame();
      seen.wobble = std::max(seen.wobble, std::fabs(button->local_euler().z));
    }
  }
  return seen;
}

TEST(ReducedMotion, NoShakeNoWobbleAndACalmOutlineInsteadOfTheRedFlash) {
  Seen normal = hit_and_locked_level(false), calm = hit_and_locked_level(true);
  EXPECT_GT(normal.shake, 0.01f);
  EXPECT_EQ(normal.flash_sprite, "panel_plain");
  EXPECT_GT(normal.wobble, 1.0f);

  EXPECT_EQ(calm.shake, 0.0f);
  EXPECT_EQ(calm.flash_sprite, "ring_edge");
  EXPECT_GT(calm.flash_alpha, 0.5f);  // still plainly there
  EXPECT_EQ(calm.wobble, 0.0f);
}

TEST(ReducedMotion, TheGamePlaysTheSameTraceButForTheHitsCue) {
  HOPRUSH_NEEDS_PROCESSES();
  test::TempDir tmp{"reduced"};
  const std::filesystem::path script = tmp.path() / "run.txt";
  // The first course's way through, with a life lost on the way.
  std::ofstream(script) << "4.2 call PlayerMover.Button_Down\n5.0 call UIManager.ReduceLife\n6.1 call PlayerMover.Jump_Btn\n"
                           "7.0 call PlayerMover.Button_Down\n9.8 call PlayerMover.Button_Down\n"
                           "15.5 call PlayerMover.Button_Down\n30 quit\n";
  std::vector<nlohmann::json> traces[2];
  for (int calm = 0; calm < 2; ++calm) {
    const std::string data = (tmp.path() / ("data" + std::to_string(calm))).string();
    ASSERT_EQ(test::run_hoprush("prefs set FirstTime 1 --data-dir " + data, tmp.path()).status, 0);
    test::ProgramRun r = test::run_hoprush("run --headless --scene 1 --seed 3 --data-dir " + data + " --script " +
                                               script.string() + " --trace -" + (calm ? " --reduced-motion" : ""),
                                           tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    int cues = 0;
    for (auto& ev : test::json_lines(r.out)) {
      if (ev.value("object", "") == "HitFlash") {
        ++cues;
        continue;
      }
      traces[calm].push_back(ev);
    }
    EXPECT_GT(cues, 0);
  }
  EXPECT_EQ(traces[0], traces[1]);
  ASSERT_FALSE(traces[1].empty());
  EXPECT_EQ(traces[1].back()["game"]["lives"], 2);
  EXPECT_EQ(traces[1].back()["game"]["gameStart"], false);  // finished
}

}  // namespace
