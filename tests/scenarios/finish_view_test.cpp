// The finish as a player sees it, on both courses played through by their scripted players:
// the runner dances where the finish view looks, the confetti bursts around it, and once the
// level is won nothing but the dance plays on the runner.
#include <gtest/gtest.h>

#include <cmath>

#include "app/script.h"
#include "app/script_driver.h"
#include "core/keys.h"
#include "platform/anim/particles.h"
#include "platform/render/render.h"
#include "support/test_game.h"

namespace {

struct Course {
  int scene;
  const char* solution;
};

class Finish : public ::testing::TestWithParam<Course> {};

// Where `p` lies as the camera sees it: degrees right of and above the view's axis.
std::pair<float, float> off_axis(const eng::GameObject& cam, const eng::Vec3& p) {
  eng::Vec3 d = cam.inverse_transform_point(p);
  const float k = 180.0f / 3.14159265f;
  return {std::atan2(d.x, d.z) * k, std::atan2(d.y, d.z) * k};
}

TEST_P(Finish, TheDancingRunnerAndTheConfettiAreInView) {
  const Course& c = GetParam();
  test::TestGame game{test::real_assets(), 11};
  game.prefs().set_int(keys::FirstTime, 1);
  game.load(c.scene);
  std::vector<app::ScriptLine> lines;
  app::ScriptError err;
  ASSERT_TRUE(app::parse_script(std::string(HOPRUSH_SCENARIOS) + "/" + c.solution, lines, err)) << err.message;
  app::ScriptDriver script(c.solution, lines);
  ASSERT_TRUE(script.attach(game.engine(), err)) << err.message;
  double finish = -1;
  while (finish < 0 && game.now() < 60) {
    script.run_due(game.engine(), game.now());
    game.frame();
    for (auto& e : game.events_of("sound"))
      if (e["clip"] == "level_completed") finish = e["t"];
  }
  ASSERT_GT(finish, 0) << "the scripted player reaches the finish";
  eng::GameObject* runner = game.find("PlayerRoot/Runner");
  const eng::Vec3 crossed = runner->position();  // where the effect is placed

  // The burst comes out where the runner is, not where the effect's copy was made.
  game.run_until(finish + 0.3);
  auto* fx = game.engine().scene()->find_component<eng::ParticleSystem>();
  ASSERT_TRUE(fx);
  ASSERT_FALSE(fx->particles().empty());
  eng::Vec3 mean{};
  for (auto& p : fx->particles()) mean = mean + p.pos;
  mean = mean * (1.0f / static_cast<float>(fx->particles().size()));
  EXPECT_LT(std::hypot(mean.x - crossed.x, mean.z - crossed.z), 1.5f);

  // From 3 s on (before, the runner runs on to the last flag while the camera starts its
  // glide) until the completion screen, the glide and the finish view hold the runner
  // inside a portrait window (540x960: ±18° across, ±30° up and down, at a 60° field of view),
  // and from 6 s on in the middle of it, on every phone shape.
  eng::GameObject* cam = game.find("Main Camera");
  ASSERT_TRUE(cam);
  for (double t : {3.0, 4.5, 6.0, 9.9}) {
    game.run_until(finish + t);
    for (float up : {0.2f, 1.8f}) {  // feet and head
      auto [across, high] = off_axis(*cam, runner->position() + eng::Vec3{0, up, 0});
      EXPECT_LT(std::fabs(across), t < 6 ? 16.0f : 5.0f) << t << " s after the finish";
      EXPECT_LT(std::fabs(high), 26.0f) << t << " s after the finish";
    }
  }
  // The dance, once started, is the runner's only clip.
  bool dancing = false;
  for (auto& e : game.events_of("anim")) {
    if (e["object"] != "Runner") continue;
    bool dance = e["clip"].get<std::string>().rfind("dance", 0) == 0;
    if (dancing) EXPECT_TRUE(dance) << e["clip"] << " at " << e["t"] << " s replaced the dance";
    dancing = dancing || dance;
  }
  EXPECT_TRUE(dancing);
}

INSTANTIATE_TEST_SUITE_P(BothCourses, Finish,
                         ::testing::Values(Course{1, "level1_solution.txt"}, Course{2, "level2_solution.txt"}),
                         [](const auto& info) { return "level" + std::to_string(info.param.scene); });

}  // namespace
