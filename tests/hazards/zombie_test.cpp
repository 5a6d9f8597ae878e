// Zombies: the speed drawn at each showing, the chase along the zombie's facing, the attack
// within reach while a run is in progress, the stops (beside a downed runner, at a target),
// the idle clip after two seconds of physics time, the fall, and the group's trigger and reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "hazards/hazard_course.h"

namespace {

using eng::Vec3;

// Group "Zp0" at `at` holding `zombies`, with a trigger volume (small and out of the way unless given).
std::string group(Vec3 at, const std::string& zombies, const std::string& trigger = R"("size":[0.2,0.2,0.2])") {
  char pos[96];
  std::snprintf(pos, sizeof pos, "[%g,%g,%g]", at.x, at.y, at.z);
  std::string comps = R"([{"type":"ZombiePoint"},{"type":"BoxCollider","isTrigger":true,)" + trigger + "}]";
  return R"({"name":"Zp0","id":"zp0","position":)" + std::string(pos) + R"(,"components":)" + comps +
         R"(,"children":[)" + zombies + "]}";
}

// A zombie, hidden, at `local` in its group, facing `facing` (Euler degrees).
std::string zombie(const std::string& name, Vec3 local, Vec3 facing = {0, 90, 0}, const std::string& fields = "") {
  char pose[160];
  std::snprintf(pose, sizeof pose, R"("position":[%g,%g,%g],"rotation":[%g,%g,%g])", local.x, local.y, local.z,
                facing.x, facing.y, facing.z);
  std::string comps = fields.empty() ? "" : R"(,"components":[{"type":"Zombie",)" + fields + "}]";
  return R"({"template":"zombie","name":")" + name + R"(","active":false,)" + pose + comps + "}";
}

eng::Animation* anim_of(eng::GameObject* z) { return z->get_component<eng::Animation>(); }

// The speeds drawn over `rounds` showings of three zombies, the third with its own bounds.
std::vector<float> drawn_speeds(uint64_t seed, int rounds) {
  hazards_test::Course c("",
                         group({0, -0.2f, -10}, zombie("Z1", {0, 0.2f, 0}) + "," + zombie("Z2", {0, 0.2f, 2}) + "," +
                                                    zombie("Z3", {0, 0.2f, 4}, {0, 90, 0},
                                                           R"("minSpeedTh":2,"maxSpeedTh":2.5)")),
                         seed);
  std::vector<float> out;
  auto* zp = c.get<ZombiePoint>("Zp0");
  for (int r = 0; r < rounds; ++r) {
    for (const char* n : {"Z1", "Z2", "Z3"}) {
      c.find(std::string("Zp0/") + n)->set_active(true);
      out.push_back(c.get<Zombie>(std::string("Zp0/") + n)->running_speed());
    }
    c.run_for(0.1);
    zp->Reset();
  }
  return out;
}

TEST(Zombies, EachShowingDrawsASpeedWithinTheBoundsAndASeedRepeatsThem) {
  auto speeds = drawn_speeds(7, 12);
  std::set<float> distinct;
  for (size_t i = 0; i < speeds.size(); ++i) {
    bool own_bounds = i % 3 == 2;
    EXPECT_GE(speeds[i], own_bounds ? 2.0f : 1.0f) << i;
    EXPECT_LE(speeds[i], own_bounds ? 2.5f : 1.6f) << i;
    distinct.insert(speeds[i]);
  }
  EXPECT_GT(distinct.size(), speeds.size() / 2) << "a new draw at every showing";
  EXPECT_EQ(drawn_speeds(7, 12), speeds) << "the same seed, the same speeds";
  EXPECT_NE(drawn_speeds(8, 12), speeds);
}

TEST(Zombies, RunStraightAlongTheirFacingAtTheDrawnSpeed) {
  hazards_test::Course c("", group({0, -0.2f, -10}, zombie("Z1", {0, 0.2f, 0}, {0, 45, 0})));
  eng::GameObject* z = c.find("Zp0/Z1");
  z->set_active(true);
  float speed = c.get<Zombie>("Zp0/Z1")->running_speed();
  Vec3 from = z->position();
  EXPECT_TRUE(anim_of(z)->is_playing("zombie_run"));
  EXPECT_FLOAT_EQ(anim_of(z)->speed("zombie_run"), 0.7f) << "one pace whatever the speed";
  EXPECT_TRUE(z->get_component<eng::RigidBody>()->isKinematic);
  c.run_for(2.0);
  Vec3 d = z->position() - from;
  // 2 s of frames hold 100 physics steps, give or take the step in progress.
  EXPECT_NEAR(d.length(), speed * 2.0f, speed * 0.021f);
  EXPECT_NEAR(d.x, d.z, 1e-3) << "straight along its facing (45 degrees between +z and +x)";
  EXPECT_NEAR(d.y, 0, 1e-4) << "no gravity on a kinematic body";
}

// A zombie coming up behind a runner who stands at x = 0.
struct Chase {
  hazards_test::Course c;
  eng::GameObject* z;
  Zombie* zc;
  explicit Chase(const std::string& fields = "")
      : c("", group({-2, -0.2f, 0}, zombie("Z1", {-4, 0.2f, 0}, {0, 90, 0}, fields))) {
    z = c.find("Zp0/Z1");
    zc = z->get_component<Zombie>();
  }
  float gap() const { return eng::distance(z->position(), c.runner->position()); }
};

TEST(Zombies, AttackWithinReachOnlyWhileARunIsInProgress) {
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "run in progress" : "no run in progress");
    Chase k;
    GameManager::gameStart = running;
    k.z->set_active(true);
    const float speed = k.zc->running_speed();
    double t0 = k.c.game->now();
    while (k.c.ui->lives == 3 && k.c.game->now() < t0 + 8) k.c.game->frame();
    if (!running) {
      EXPECT_EQ(k.c.ui->lives, 3);
      EXPECT_FALSE(k.c.player->playerAttacked);
      EXPECT_TRUE(k.zc->zombieMove) << "it runs on past the runner";
      EXPECT_GT(k.z->position().x, 2.0f);
      continue;
    }
    ASSERT_EQ(k.c.ui->lives, 2);
    // The last step that moved it was the one that found it within reach.
    EXPECT_LT(k.gap(), 1.5f);
    EXPECT_GT(k.gap(), 1.5f - 2 * speed * 0.02f - 1e-3f);
    EXPECT_TRUE(k.c.player->playerAttacked);
    EXPECT_FALSE(k.zc->zombieMove);
    EXPECT_TRUE(anim_of(k.z)->is_playing("zombie_attack"));
    EXPECT_FLOAT_EQ(anim_of(k.z)->speed("zombie_attack"), 3.0f);
    const double hit = k.c.game->now();
    const Vec3 stood = k.z->position();
    // The runner stays up while the attack clip plays, then the rag doll is thrown.
    k.c.game->run_until(hit + 0.38);
    EXPECT_TRUE(k.c.runner->active_self());
    k.c.game->run_until(hit + 0.42);
    EXPECT_FALSE(k.c.runner->active_self());
    ASSERT_TRUE(k.c.mover->ragDoll);
    k.c.game->frame();
    // Thrown forward: the limbs' impulses of 60 along x, shared through the joints.
    float momentum = 0;
    for (eng::GameObject* limb : k.c.mover->ragDoll->children())
      if (auto* rb = limb->get_component<eng::RigidBody>()) momentum += rb->mass * rb->velocity().x;
    EXPECT_GT(momentum, 0.8f * 60 * 6);
    k.c.game->run_until(hit + 3);
    EXPECT_EQ(k.c.ui->lives, 2) << "one attack, one life";
    EXPECT_NEAR(eng::distance(k.z->position(), stood), 0, 1e-4);
  }
}

TEST(Zombies, StopBesideADownedRunnerAndIdleAfterTwoSecondsOfPhysicsTime) {
  Chase k;
  GameManager::gameStart = true;
  k.c.player->playerAttacked = true;  // already hit by something else
  k.z->set_active(true);
  double t0 = k.c.game->now();
  while (k.zc->zombieMove && k.c.game->now() < t0 + 8) k.c.game->frame();
  ASSERT_FALSE(k.zc->zombieMove);
  EXPECT_LT(k.gap(), 1.5f);
  EXPECT_EQ(k.c.ui->lives, 3) << "no attack on a runner already down";
  const double stop = k.c.game->now();
  // A pause holds the physics steps, so the idle clip waits for it.
  k.c.game->run_until(stop + 1.0);
  k.c.game->engine().time().set_time_scale(0);
  k.c.game->run_until(stop + 3.0);
  k.c.game->engine().time().set_time_scale(1);
  k.c.game->run_until(stop + 3.9);
  EXPECT_FALSE(anim_of(k.z)->is_playing("zombie_idle"));
  EXPECT_FALSE(k.zc->after_stop_clip_chosen());
  k.c.game->run_until(stop + 4.1);
  EXPECT_TRUE(anim_of(k.z)->is_playing("zombie_idle"));
  EXPECT_FALSE(anim_of(k.z)->is_playing("zombie_run")) << "the idle clip takes the run clip's layer";
}

TEST(Zombies, StopAtATargetMarkerWithTheirTargetClip) {
  std::string marker = R"(,{"name":"Flag","tag":"Target","position":[2,1.2,-8],"components":[
      {"type":"BoxCollider","isTrigger":true,"size":[0.6,2.4,3]},{"type":"Target"}]})";
  hazards_test::Course c("", group({0, -0.2f, -8}, zombie("Z1", {-3, 0.2f, 0})) + marker);
  GameManager::gameStart = true;
  eng::GameObject* z = c.find("Zp0/Z1");
  z->set_active(true);
  c.run_for(6);
  auto* zc = z->get_component<Zombie>();
  EXPECT_FALSE(zc->zombieMove);
  // Stops as its trigger (radius 0.4) touches the marker (half width 0.3).
  EXPECT_NEAR(z->position().x, 2 - 0.3f - 0.4f, 0.05);
  EXPECT_TRUE(anim_of(z)->is_playing("zombie_roar"));
  EXPECT_EQ(anim_of(z)->playing().size(), 1u) << "every other clip stopped";
  c.run_for(3);
  EXPECT_TRUE(anim_of(z)->is_playing("zombie_roar")) << "no idle clip after a target stop";
}

TEST(Zombies, FallBelowTheCourseAndAreGone) {
  hazards_test::Course c("", group({0, -18.5f, -12}, zombie("Down", {0, 0, 0}, {90, 0, 0})));
  eng::GameObject* z = c.find("Zp0/Down");
  z->set_active(true);
  c.run_for(0.3);
  EXPECT_TRUE(z->active_self());
  c.run_for(2.5);
  EXPECT_FALSE(z->active_self());
  EXPECT_GT(z->position().y, -21.0f) << "hidden as soon as it passed -20";
}

TEST(Zombies, TheGroupShowsItsZombiesWhenTheRunnerEntersAndAResetHidesThemAtOneSpot) {
  hazards_test::Course c(
      "", group({6, -0.2f, 0},
                zombie("Z1", {-2, 0.2f, 1}) + "," + zombie("Z2", {-5, 0.2f, -1}) + "," + zombie("Z3", {-7, 0.2f, 0}),
                R"("size":[1,3,4],"center":[0,1.5,0])"));
  auto kids = c.find("Zp0")->children();
  auto* runner_anim = c.runner->get_component<eng::Animation>();
  ASSERT_TRUE(runner_anim->is_playing("idle1"));
  c.mover->movePlayer = true;  // no run in progress: the mover leaves the clips alone
  double t0 = c.game->now();
  while (!kids[0]->active_self() && c.game->now() < t0 + 4) c.game->frame();
  for (auto* z : kids) EXPECT_TRUE(z->active_self()) << z->name();
  EXPECT_EQ(runner_anim->playing(), std::vector<std::string>{"running1"}) << "the runner is switched to running";
  std::vector<float> first;
  for (auto* z : kids) first.push_back(z->get_component<Zombie>()->running_speed());
  c.mover->movePlayer = false;
  c.run_for(1.0);

  c.get<ZombiePoint>("Zp0")->Reset();
  for (auto* z : kids) {
    EXPECT_FALSE(z->active_self()) << z->name();
    EXPECT_NEAR(eng::distance(z->local_position(), ZombiePoint::kResetPosition), 0, 1e-6) << z->name();
    EXPECT_NEAR(z->position().x, 6 - 3.8f, 1e-4);
  }
  // Out of the area and in again: shown again, all from the one spot, with new speeds.
  c.runner->set_position({0, 0, 0});
  c.run_for(0.2);
  c.mover->movePlayer = true;
  t0 = c.game->now();
  while (!kids[0]->active_self() && c.game->now() < t0 + 4) c.game->frame();
  std::vector<float> second;
  for (auto* z : kids) {
    EXPECT_TRUE(z->active_self()) << z->name();
    EXPECT_TRUE(z->get_component<Zombie>()->zombieMove);
    second.push_back(z->get_component<Zombie>()->running_speed());
  }
  EXPECT_NE(first, second);
  EXPECT_NEAR(kids[0]->position().x, kids[2]->position().x, 1e-4) << "they start together";
}

TEST(Zombies, BadZombieDataIsALoadErrorNamingTheField) {
  struct Case {
    std::string object;  // the scene's one object
    const char* path;
    const char* says;
  };
  auto with = [](const char* fields) {
    return std::string(R"({"template":"zombie","components":[{"type":"Zombie",)") + fields + "}]}";
  };
  for (const Case& k :
       {Case{with(R"("animationClips":["zombie_run","zombie_bite","zombie_idle","zombie_roar"])"),
             "/objects/0/components/0/animationClips/1", "\"zombie_bite\" is not a clip"},
        Case{with(R"("animationClips":["zombie_run","zombie_attack","zombie_idle"])"),
             "/objects/0/components/0/animationClips", "at least 4"},
        Case{with(R"("minSpeedTh":2,"maxSpeedTh":1)"), "/objects/0/components/0/maxSpeedTh",
             "must not be below minSpeedTh"},
        Case{R"({"name":"Group","components":[{"type":"ZombiePoint"},{"type":"BoxCollider"}]})",
             "/objects/0/components/0", "needs a trigger collider"}}) {
    test::FixtureAssets assets;
    assets.copy_real("templates/zombie.json");
    for (const char* clip : {"zombie_run", "zombie_attack", "zombie_idle", "zombie_roar"})
      assets.copy_real(std::string("clips/") + clip + ".json");
    assets.write("scenes/01-bad.json", R"({"objects":[)" + k.object + "]}");
    test::TestGame game(assets.root());
    auto errors = game.engine().load_scene(1);
    // The scene's own line is named (a template's check may add its own line too).
    bool named = false;
    std::string all;
    for (auto& e : errors) {
      std::string text = e.text();
      all += text + "\n";
      named = named || (text.find("01-bad.json") != std::string::npos && text.find(k.path) != std::string::npos &&
                        text.find(k.says) != std::string::npos);
    }
    EXPECT_TRUE(named) << k.object << "\n" << all;
  }
}

}  // namespace
