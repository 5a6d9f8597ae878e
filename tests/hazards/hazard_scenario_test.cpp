// The first course with its hazards, played headless: for each kind of hazard a hit costs a
// life, five seconds later the runner stands on the segment's platform again with every hurdle
// rewound and the segment's zombies put back, and the course can then be played to the end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "core/game_manager.h"
#include "core/keys.h"
#include "hazards/animation1.h"
#include "hazards/zombie.h"
#include "hazards/zombie_point.h"
#include "runner/player.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace {

using Step = std::pair<double, std::function<void(PlayerMover&)>>;

// The scripted way through the course (tests/scenarios/level1_solution.txt), from `t0`.
std::vector<Step> solution(double t0) {
  return {{t0 + 4.3, [](PlayerMover& m) { m.Button_Down(); }},
          {t0 + 10.1, [](PlayerMover& m) { m.Button_Down(); }},
          {t0 + 16.5, [](PlayerMover& m) { m.Button_Down(); }}};
}

class CourseScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    game.prefs().set_int(keys::FirstTime, 1);
    game.load(1);
    game.frame();
    mover = game.component<PlayerMover>();
    ui = game.component<UIManager>();
    runner = game.find("PlayerRoot/Runner");
    ASSERT_TRUE(mover && ui && runner);
    ASSERT_TRUE(mover->hurdles && !mover->hurdles->children().empty());
    ASSERT_GE(mover->zomiesPoint.size(), 3u) << "every segment has its zombie group";
  }
  // Runs the steps in order, then frames until `until` or `stop` says so.
  void play(std::vector<Step> steps, double until, const std::function<bool()>& stop = {}) {
    size_t next = 0;
    while (game.now() < until) {
      while (next < steps.size() && game.now() + 1e-9 >= steps[next].first) steps[next++].second(*mover);
      game.frame();
      if (stop && stop()) return;
    }
  }
  eng::GameObject* group(int i) { return mover->zomiesPoint[i].get(); }
  bool any_shown(eng::GameObject* g) {
    for (auto* z : g->children())
      if (z->active_self()) return true;
    return false;
  }
  // The runner has crossed the finish line.
  bool completed() const { return runner->get_component<Player>()->once; }

  // Runs until the restart shows the runner again, then checks what a restart puts back.
  void expect_restart_on_the_first_platform(double hit) {
    play({}, hit + 6, [&] { return runner->active_self(); });
    ASSERT_TRUE(runner->active_self());
    EXPECT_NEAR(game.now() - hit, 5.0, 0.02) << "five seconds after the hit";
    for (eng::GameObject* h : mover->hurdles->children()) {
      auto* a = h->get_component<Animation1>();
      ASSERT_TRUE(a) << h->name();
      EXPECT_NEAR(eng::distance(h->position(), a->start_position()), 0, 1e-4) << h->name() << " rewound";
      EXPECT_LT(eng::angle_between(h->rotation(), eng::Quat::euler(a->start_angles())), 0.1f) << h->name();
    }
    for (eng::GameObject* z : group(0)->children()) {
      EXPECT_FALSE(z->active_self()) << z->name();
      EXPECT_NEAR(eng::distance(z->local_position(), ZombiePoint::kResetPosition), 0, 1e-6) << z->name();
    }
    EXPECT_FALSE(any_shown(group(1))) << "the next segments' zombies are untouched";
    play({}, game.now() + 0.1);  // a few physics steps
    EXPECT_NEAR(runner->position().x, mover->wayPoints[0]->position().x, 0.05)
        << "over the segment's platform: a move asked for while the runner was hidden must not carry over";
    EXPECT_FALSE(runner->get_component<Player>()->playerAttacked);
    EXPECT_FALSE(mover->movePlayer);
  }

  test::TestGame game;
  PlayerMover* mover = nullptr;
  UIManager* ui = nullptr;
  eng::GameObject* runner = nullptr;
};

TEST_F(CourseScenario, RunningIntoTheSweepingArmCostsALifeAndTheSegmentStartsOver) {
  // Leap off the platform late and hold on: the arm has turned back over the runway's end.
  play({{7.0, [](PlayerMover& m) { m.Button_Down(); }}}, 12, [&] { return ui->lives < 3; });
  ASSERT_EQ(ui->lives, 2) << "the sweeping arm knocks the runner down";
  const double hit = game.now();
  eng::GameObject* arm = game.find("Course/Hurdles/Sweeper0");
  ASSERT_TRUE(arm);
  EXPECT_LT(std::fabs(runner->position().x - arm->position().x), 3.9f) << "within the arm's reach of its post";
  EXPECT_LT(runner->position().x, arm->position().x) << "it came from the platform";
  EXPECT_FALSE(runner->active_self());
  EXPECT_EQ(game.find("RagDolls")->children().size(), 1u);
  ASSERT_TRUE(any_shown(group(0)));
  for (eng::GameObject* z : group(0)->children()) {
    if (!z->active_self()) continue;
    EXPECT_FALSE(z->get_component<Zombie>()->zombieMove) << "every shown zombie stops";
  }
  expect_restart_on_the_first_platform(hit);
  EXPECT_EQ(game.find("RagDolls")->children().size(), 0u);

  // The course plays again from the platform as it did from the start.
  const double again = game.now();
  play(solution(again), again + 20, [&] { return completed(); });
  EXPECT_TRUE(completed());
  EXPECT_EQ(ui->lives, 2);
}

TEST_F(CourseScenario, StoppingAmongTheZombiesCostsALifeAndTheyGoBackHidden) {
  // Leap, then let go just past the zombies' area: they come up from behind.
  play({solution(0)[0], {5.8, [](PlayerMover& m) { m.Button_Up(); }}}, 12, [&] { return ui->lives < 3; });
  ASSERT_EQ(ui->lives, 2) << "a zombie within reach attacks";
  const double hit = game.now();
  EXPECT_TRUE(runner->active_self()) << "the runner stays up while the attack clip plays";
  bool attacking = false;
  for (eng::GameObject* z : group(0)->children())
    attacking = attacking || z->get_component<eng::Animation>()->is_playing("zombie_attack");
  EXPECT_TRUE(attacking);
  play({}, hit + 0.45);
  EXPECT_FALSE(runner->active_self());
  ASSERT_TRUE(mover->ragDoll);
  expect_restart_on_the_first_platform(hit);

  const double again = game.now();
  play(solution(again), again + 20, [&] { return completed(); });
  EXPECT_TRUE(completed());
  EXPECT_EQ(ui->lives, 2);
}

}  // namespace
