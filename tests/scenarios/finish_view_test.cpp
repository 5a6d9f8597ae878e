// The finish as a player sees it, on every course played through by its scripted player: the
// runner dances where the finish view looks, with nothing between the camera and the runner's
// chest and no zombie in the shot, the confetti bursts around it, the run's controls are gone,
// and once the level is won nothing but the dance plays on the runner.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/keys.h"
#include "platform/scene/sight.h"
#include "platform/anim/particles.h"
#include "platform/render/render.h"
#include "runner/camera_script.h"
#include "support/test_game.h"

namespace {

class Finish : public ::testing::TestWithParam<int> {};

constexpr float kDeg = 180.0f / 3.14159265f;

// Where `p` lies as the camera sees it: degrees right of and above the view's axis, and
// whether it lies in front of the camera.
struct Seen {
  float across, high;
  bool ahead;
};
Seen off_axis(const eng::GameObject& cam, const eng::Vec3& p) {
  eng::Vec3 d = cam.inverse_transform_point(p);
  return {std::atan2(d.x, d.z) * kDeg, std::atan2(d.y, d.z) * kDeg, d.z > 0};
}

bool under(const eng::GameObject& o, const eng::GameObject* root) {
  for (const eng::GameObject* p = &o; p; p = p->parent())
    if (p == root) return true;
  return false;
}

TEST_P(Finish, TheDancingRunnerIsInClearViewWithoutZombies) {
  const int level = GetParam();
  test::TestGame game{test::real_assets(), 11};
  game.prefs().set_int(keys::FirstTime, 1);
  game.load(level);
  game.play_solution(level);
  double finish = -1;
  while (finish < 0 && game.now() < 90) {
    game.frame();
    for (auto& e : game.events_of("sound"))
      if (e["clip"] == "level_completed") finish = e["t"];
  }
  ASSERT_GT(finish, 0) << "the scripted player reaches the finish";
  eng::GameObject* runner = game.find("PlayerRoot/Runner");
  ASSERT_TRUE(runner);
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

  // From 3 s on (before, the runner runs on a little while the camera starts its glide) until
  // the completion screen, the glide and the finish view hold the runner inside a portrait
  // window (540x960: ±18° across, ±30° up and down, at a 60° field of view), and from 6 s on
  // in the middle of it. Nothing shown stands between the camera and the runner's chest, and
  // no zombie is in the widest phone shot (4:3: ±23.4° across).
  eng::GameObject* cam = game.find("Main Camera");
  ASSERT_TRUE(cam);
  std::ostringstream trace;  // camera and runner, for the message
  auto where = [&](double t) {
    eng::Vec3 c = cam->position(), r = runner->position();
    trace << "  +" << t << " s: camera (" << c.x << ", " << c.y << ", " << c.z << ") runner (" << r.x << ", "
          << r.y << ", " << r.z << ") view " << game.component<CameraScript>()->finish_choice() << " cost "
          << game.component<CameraScript>()->finish_cost() << "\n";
  };
  eng::Vec3 was = cam->position();
  for (double t : {1.5, 3.0, 4.5, 6.0, 7.5, 9.9}) {
    // The glide there goes through nothing (looked at every quarter second).
    for (double u = game.now() - finish + 0.25; u < t; u += 0.25) {
      game.run_until(finish + u);
      const eng::MeshRenderer* hit = eng::first_model_between(game.scene(), was, cam->position(),
                                                              [&](const eng::GameObject& o) { return &o == cam; });
      EXPECT_EQ(hit, nullptr) << "the camera glides through " << (hit ? hit->object().path() : std::string()) << " "
                              << u << " s after the finish";
      was = cam->position();
    }
    game.run_until(finish + t);
    where(t);
    if (t < 3) continue;
    for (float up : {0.2f, 1.8f}) {  // feet and head
      Seen s = off_axis(*cam, runner->position() + eng::Vec3{0, up, 0});
      EXPECT_TRUE(s.ahead) << t << " s after the finish\n" << trace.str();
      EXPECT_LT(std::fabs(s.across), t < 6 ? 16.0f : 5.0f) << t << " s after the finish\n" << trace.str();
      EXPECT_LT(std::fabs(s.high), 26.0f) << t << " s after the finish\n" << trace.str();
    }
    // The chest, and once the view has settled a body's width either side of it.
    const eng::Vec3 chest = runner->position() + eng::Vec3{0, 1.1f, 0};
    const eng::Vec3 side = cam->right() * (t < 6 ? 0.0f : 0.3f);
    for (const eng::Vec3& p : {chest, chest + side, chest - side}) {
      const eng::MeshRenderer* in_the_way = eng::first_model_between(
          game.scene(), cam->position(), p, [&](const eng::GameObject& o) { return under(o, runner) || &o == cam; });
      EXPECT_EQ(in_the_way, nullptr) << (in_the_way ? in_the_way->object().path() : std::string())
                                     << " stands between the camera and the runner " << t << " s after the finish (sight to "
                                     << p.x << ", " << p.y << ", " << p.z << ")\n"
                                     << trace.str();
    }
    for (eng::GameObject* z : game.scene().find_all_with_tag("Zombie")) {
      Seen s = off_axis(*cam, z->position() + eng::Vec3{0, 0.9f, 0});
      bool in_shot = s.ahead && std::fabs(s.across) < 23.4f && std::fabs(s.high) < 30.0f &&
                     eng::distance(z->position(), cam->position()) < 45.0f;
      EXPECT_FALSE(in_shot) << z->path() << " is in the shot " << t << " s after the finish (" << s.across
                            << "°, " << s.high << "°)\n"
                            << trace.str();
    }
  }
  // The run's controls are gone while the runner dances (the hold area, which draws nothing,
  // stays to take the finger's release).
  for (const char* hud : {"Hub/Canvas/GameOnScreen/JumpButton", "Hub/Canvas/GameOnScreen/TapCue"}) {
    eng::GameObject* o = game.find(hud);
    EXPECT_TRUE(!o || !o->active_in_hierarchy()) << hud << " is shown during the dance";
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

INSTANTIATE_TEST_SUITE_P(EveryCourse, Finish, ::testing::Range(1, 13),
                         [](const auto& info) { return "level" + std::to_string(info.param); });

}  // namespace
