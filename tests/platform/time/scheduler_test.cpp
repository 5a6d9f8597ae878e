// Scheduled operations and timed routines in game time: order, repetition, cancelling,
// the time scale, and what ends with the scene.
#include <gtest/gtest.h>

#include "platform/scene/engine.h"
#include "support/test_game.h"

namespace {

// Records when its operations run.
class Recorder : public eng::Component {
 public:
  // The engine creates the component from the scene file, so a test cannot hand it a vector; this
  // shared pointer is the way in. SetUp must set it before an operation runs, as note()
  // dereferences it unchecked.
  static inline std::vector<std::pair<double, std::string>>* log = nullptr;
  void note(const std::string& what) { log->push_back({engine().time().time(), what}); }
  void A() { note("A"); }
  void B() { note("B"); }
  void Tick() { note("Tick"); }
  void StopTicking() {
    note("Stop");
    cancel_invoke("Tick");
  }
  void SelfCancel() {
    note("SelfCancel");
    cancel_invoke("SelfCancel");
  }
  // The text before the first co_await runs inside start_routine itself. With waits of 0.5 and 2.0
  // s, step2 would be due about 2.5 s after the start.
  eng::Routine Steps() {
    note("step0");
    co_await eng::wait(0.5);
    note("step1");
    co_await eng::wait(2.0);
    note("step2");
  }
  void StartSteps() { start_routine(Steps()); }
  void NotAnOperation() { note("never"); }
  void StopAll() { stop_all_routines(); }
};

class SchedulerTest : public ::testing::Test {
 protected:
  // The order matters: the log is in place before a component can write to it, and Recorder is
  // registered before load(1), because the scene names that type.
  void SetUp() override {
    Recorder::log = &log;
    assets.write("scenes/01-s.json", R"({"objects":[{"name":"R","components":[{"type":"Recorder"}]}]})");
    assets.write("scenes/02-t.json", R"({"objects":[{"name":"Other"}]})");
    game = std::make_unique<test::TestGame>(assets.root());
    game->engine().registry().add<Recorder>("Recorder")
        .op("A", &Recorder::A).op("B", &Recorder::B).op("Tick", &Recorder::Tick)
        .op("StopTicking", &Recorder::StopTicking).op("SelfCancel", &Recorder::SelfCancel);
    game->load(1);
    game->frame();
    rec = game->component<Recorder>();
  }
  // Members are destroyed in reverse order, so the game goes before the assets and the log that
  // its components may still point to.
  std::vector<std::pair<double, std::string>> log;
  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
  Recorder* rec = nullptr;
};

// B is scheduled first yet A at 0.5 s comes out first. At 1.0 s the tie falls to scheduling order,
// giving A, B, A.
TEST_F(SchedulerTest, DueOperationsRunByDueTimeThenByScheduleOrder) {
  rec->invoke("B", 1.0);
  rec->invoke("A", 0.5);
  rec->invoke("A", 1.0);  // same due time as B, scheduled later
  game->run_until(2);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].second, "A");
  EXPECT_NEAR(log[0].first, 0.5, 1e-9);
  EXPECT_EQ(log[1].second, "B");
  EXPECT_EQ(log[2].second, "A");
  EXPECT_NEAR(log[2].first, 1.0, 1e-9);
}

// Ticks fall at 0, 1, 2 and 3 s, and StopTicking at 3.5 s cancels the one due at 4. Running on to
// 10 s shows that none follows.
TEST_F(SchedulerTest, RepeatingRunsEveryIntervalUntilCancelled) {
  rec->invoke_repeating("Tick", 0, 1);
  rec->invoke("StopTicking", 3.5);
  game->run_until(10);
  std::vector<std::string> names;
  for (auto& [t, n] : log) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"Tick", "Tick", "Tick", "Tick", "Stop"}));
  EXPECT_NEAR(log[3].first, 3.0, 1e-9);
  EXPECT_FALSE(rec->is_invoking("Tick"));
}

// Tick runs at 0 and 1 s, with B and A between them at 0.5 s. Cancelling at 1.5 s removes the tick
// due at 2 s, and StopTicking, due near 2.5 s, is cancelled before it can log "Stop".
TEST_F(SchedulerTest, AnOperationNamedByItsFunctionIsTheOperationOfThatName) {
  // Scheduled by function and cancelled by name, and the other way round: one and the same.
  rec->invoke_repeating(&Recorder::Tick, 0, 1);
  rec->invoke("B", 0.5);
  rec->invoke(&Recorder::A, 0.5);
  EXPECT_TRUE(rec->is_invoking("Tick"));
  EXPECT_TRUE(rec->is_invoking("A"));
  game->run_until(1.5);
  rec->cancel_invoke("Tick");
  rec->invoke("StopTicking", 1);
  rec->cancel_invoke(&Recorder::StopTicking);
  game->run_until(5);
  std::vector<std::string> names;
  for (auto& [t, n] : log) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"Tick", "B", "A", "Tick"}));
  // A function that is no registered operation cannot be scheduled.
  EXPECT_THROW(rec->invoke(&Recorder::NotAnOperation, 1), std::logic_error);
}

// The cancel arrives while the operation itself is running, so it must also prevent the next
// repeat. Otherwise 3 s would hold about fifteen entries.
TEST_F(SchedulerTest, ARepeatingOperationMayCancelItself) {
  rec->invoke_repeating("SelfCancel", 0.2, 0.2);
  game->run_until(3);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(SchedulerTest, RoutinesWaitInGameTimeAndStopWhereTheyStand) {
  rec->start_routine(rec->Steps());
  ASSERT_EQ(log.size(), 1u) << "a routine runs at once up to its first wait";
  // Stopping at 0.6 s leaves the routine inside its 2 s wait, so step2 never follows.
  game->run_until(0.6);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NEAR(log[1].first, 0.5, 1e-9);
  rec->stop_all_routines();
  game->run_until(5);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(SchedulerTest, TimeScaleZeroHoldsDelaysRoutinesAndPhysicsSteps) {
  rec->invoke("A", 1.0);
  rec->start_routine(rec->Steps());
  game->run_until(0.25);
  double gt = game->engine().time().time();
  game->engine().time().set_time_scale(0);
  // run_until must count time that the scale does not touch, or it would never reach 20 here while
  // game time stands still.
  game->run_until(20);
  EXPECT_EQ(game->engine().time().time(), gt);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(game->engine().time().take_physics_steps(), 0);
  game->engine().time().set_time_scale(1);
  // Game time moves from about 0.25 to 1.25 s: enough for step1 at 0.5 and A at 1.0, but short of
  // step2 at 2.5.
  game->run_until(21);  // 1 s of game time later
  std::vector<std::string> names;
  for (auto& [t, n] : log) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"step0", "step1", "A"}));
  EXPECT_NEAR(log[1].first, 0.5, 1e-9);
  EXPECT_NEAR(log[2].first, 1.0, 1e-9);
}

TEST_F(SchedulerTest, UnloadingTheSceneDropsEverythingPending) {
  rec->invoke("A", 1.0);
  rec->invoke_repeating("Tick", 0.5, 0.5);
  rec->start_routine(rec->Steps());
  game->load(2);
  game->run_until(5);
  EXPECT_EQ(log.size(), 1u);  // only the routine's first step, before the load
}

TEST_F(SchedulerTest, PhysicsStepsFollowGameTime) {
  // 1/60 s frames and 0.02 s steps: 50 steps per game second, three every five frames.
  int steps = 0;
  // A frame is worth 0.0167 / 0.02 = 0.83 of a step, so a single frame can yield none. The sum
  // reaches 50 only if the remainder is carried from frame to frame.
  for (int i = 0; i < 60; ++i) {
    game->engine().time().begin_frame(1.0 / 60);
    steps += game->engine().time().take_physics_steps();
  }
  EXPECT_EQ(steps, 50);
}

}  // namespace
