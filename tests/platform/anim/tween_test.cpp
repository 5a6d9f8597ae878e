// Value tweens: the eased (and ping-pong) value at chosen times for each channel, the start
// read at the end of the delay, channels taken over, stopping, completion, and game time
// (a paused engine holds every tween).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/anim/tween.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"
#include "support/test_game.h"

namespace {

using eng::Axis;
using eng::Ease;
using eng::Quat;
using eng::Vec3;

constexpr double kFrame = 1.0 / 60.0;

// The expected sine ease, from 0 at p = 0 to 1 at p = 1: 0.5 gives 0.5 and 0.75 gives about 0.854.
// Tweens started without an ease are checked against it too.
float sine(float p) { return (1.0f - std::cos(eng::kPi * p)) / 2.0f; }

// A scene that is never run: objects to tween, and the scene's tweens stepped by hand.
class TweenTest : public ::testing::Test {
 public:  // cases built by lambdas reach in
  TweenTest() : store_(eng::make_memory_store()), engine_(eng::EngineConfig{}, *store_) {
    scene_ = std::make_unique<eng::Scene>(engine_, 0, "tweens");
  }
  eng::GameObject* object(Vec3 pos = {}, Vec3 euler = {}) {
    eng::GameObject* o = scene_->create_object("Thing");
    o->set_position(pos);
    o->set_euler(euler);
    return o;
  }
  // Looked up through scene_ at each call, because some tests replace the scene; a reference kept
  // across that would point into the old one.
  eng::Tweens& tweens() { return scene_->tweens(); }
  // Steps whole frames until `t` seconds have passed since the start of the test.
  void run_until(double t) {
    // The time is absolute and now_ is kept between calls, so a test must ask for rising times; an
    // earlier one steps nothing. The 1e-9 absorbs the rounding of the summed frames, so
    // run_until(1.0) takes all 60 steps.
    while (now_ + kFrame <= t + 1e-9) {
      tweens().step(kFrame);
      now_ += kFrame;
    }
  }
  double now_ = 0;
  // The order of these members matters: the engine is built on *store_, and the scene on the
  // engine, so each must be built after what it uses and destroyed before it.
  std::unique_ptr<eng::PreferenceStore> store_;
  eng::Engine engine_;
  std::unique_ptr<eng::Scene> scene_;
};

::testing::AssertionResult same_turn(const Quat& a, const Quat& b, float tol_deg = 0.02f) {
  // The turn between them from the vector part of a * b^-1 (acos near 1 is too coarse in float).
  Quat r = a * b.conjugate();
  // For a turn by d the vector part has length sin(d/2) and w is cos(d/2), so 90 degrees gives 2 *
  // atan2(0.707, 0.707). The fabs makes q and -q, which are the same rotation, compare as equal.
  float d = 2.0f * std::atan2(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::fabs(r.w)) * eng::kRad2Deg;
  if (d <= tol_deg) return ::testing::AssertionSuccess();
  Vec3 ea = a.to_euler(), eb = b.to_euler();
  return ::testing::AssertionFailure() << "rotations differ by " << d << " degrees: (" << ea.x << ", " << ea.y
                                       << ", " << ea.z << ") vs (" << eb.x << ", " << eb.y << ", " << eb.z << ")";
}

TEST_F(TweenTest, EachChannelFollowsItsEasedCurveAtChosenTimes) {
  struct Sample {
    double t;
    Vec3 pos, euler, scale;  // expected world position, world Euler angles, local scale
  };
  struct Case {
    const char* name;
    Vec3 pos, euler;
    std::function<void(eng::Tweens&, eng::GameObject&)> start;
    std::vector<Sample> samples;
  };
  const Vec3 one{1, 1, 1};
  // Goals are absolute values, not distances. The slide along z goes from -2 to 2: after its 1 s
  // delay, t = 2 is halfway out (0), t = 4 halfway back (0 again), and t = 6.5 is 1.5 s into the
  // third pass. The pendulum at t = 7 is three quarters of the way back from 50, at about -35.4.
  std::vector<Case> cases = {
      {"slide z, sine, delay 1, ping-pong",
       {4, 1, -2},
       {},
       [](eng::Tweens& tw, eng::GameObject& o) {
         tw.move(o, Axis::Z, 2, 2, {.delay = 1, .ease = Ease::InOutSine, .pingPong = true});
       },
       {{0.5, {4, 1, -2}, {}, one},
        {2.0, {4, 1, -2 + 4 * sine(0.5f)}, {}, one},
        {2.5, {4, 1, -2 + 4 * sine(0.75f)}, {}, one},
        {3.0, {4, 1, 2}, {}, one},
        {4.0, {4, 1, 0}, {}, one},
        {5.0, {4, 1, -2}, {}, one},
        {6.5, {4, 1, -2 + 4 * sine(0.75f)}, {}, one}}},
      {"slide x, linear, once: holds the goal",
       {5, 0, 0},
       {},
       [](eng::Tweens& tw, eng::GameObject& o) { tw.move(o, Axis::X, 1, 4, {.ease = Ease::Linear}); },
       {{1.0, {4, 0, 0}, {}, one}, {3.0, {2, 0, 0}, {}, one}, {6.0, {1, 0, 0}, {}, one}}},
      {"swing angle z to 170 over 6 s, ping-pong",
       {},
       {},
       [](eng::Tweens& tw, eng::GameObject& o) { tw.rotate(o, Axis::Z, 170, 6, {.pingPong = true}); },
       {{3.0, {}, {0, 0, 85}, one}, {6.0, {}, {0, 0, 170}, one}, {9.0, {}, {0, 0, 85}, one}, {12.0, {}, {}, one}}},
      {"a pendulum from -50 to 50 passes 0, the short way",
       {0, 4, 0},
       {-50, 0, 0},
       [](eng::Tweens& tw, eng::GameObject& o) { tw.rotate(o, Axis::X, 50, 4, {.pingPong = true}); },
       {{2.0, {0, 4, 0}, {0, 0, 0}, one}, {4.0, {0, 4, 0}, {50, 0, 0}, one}, {7.0, {0, 4, 0}, {-100 * sine(0.75f) + 50, 0, 0}, one}}},
      {"angle x past 90 keeps the other two angles",
       {},
       {0, 30, 0},
       [](eng::Tweens& tw, eng::GameObject& o) { tw.rotate(o, Axis::X, 170, 1.7, {.ease = Ease::Linear}); },
       {{0.85, {}, {85, 30, 0}, one}, {1.5, {}, {150, 30, 0}, one}, {1.7, {}, {170, 30, 0}, one}}},
      {"scale of all axes",
       {},
       {},
       [](eng::Tweens& tw, eng::GameObject& o) { tw.scale(o, Vec3{2, 3, 4}, 1, {.ease = Ease::Linear}); },
       {{0.5, {}, {}, {1.5f, 2, 2.5f}}, {2.0, {}, {}, {2, 3, 4}}}},
      {"scale of one axis, two passes end back at the start",
       {},
       {},
       [](eng::Tweens& tw, eng::GameObject& o) {
         // Two passes are one way out and one way back: y goes from 1 to 3 in the first second and
         // returns in the next, so 1.5 s reads 2 and 2.5 s reads the start value again.
         tw.scale(o, Axis::Y, 3, 1, {.ease = Ease::Linear, .pingPong = true, .passes = 2});
       },
       {{0.5, {}, {}, {1, 2, 1}}, {1.5, {}, {}, {1, 2, 1}}, {2.5, {}, {}, {1, 1, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene drops the object and tweens of the previous case. The clock goes back to 0 with
    // it, since sample times count from the start of each case.
    scene_ = std::make_unique<eng::Scene>(engine_, 0, "tweens");
    now_ = 0;
    eng::GameObject* o = object(c.pos, c.euler);
    c.start(tweens(), *o);
    for (const Sample& s : c.samples) {
      run_until(s.t);
      SCOPED_TRACE("t = " + std::to_string(s.t));
      Vec3 p = o->position();
      EXPECT_NEAR(p.x, s.pos.x, 1e-3);
      EXPECT_NEAR(p.y, s.pos.y, 1e-3);
      EXPECT_NEAR(p.z, s.pos.z, 1e-3);
      // Rotations are compared rather than Euler triples, because one rotation has several
      // triples: (150, 30, 0) is also (30, 210, 180).
      EXPECT_TRUE(same_turn(o->rotation(), Quat::euler(s.euler)));
      Vec3 sc = o->local_scale();
      EXPECT_NEAR(sc.x, s.scale.x, 1e-3);
      EXPECT_NEAR(sc.y, s.scale.y, 1e-3);
      EXPECT_NEAR(sc.z, s.scale.z, 1e-3);
    }
  }
}

TEST_F(TweenTest, AngleTweensDriveWorldAnglesUnderATurnedParent) {
  eng::GameObject* parent = object({3, 0, 0}, {0, 90, 0});
  eng::GameObject* arm = scene_->create_object("Arm", parent);
  arm->set_local_position({0, 1, 0});
  // The arm has no turn of its own, so its world angles start at the parent's (0, 90, 0). Halfway
  // through, z has reached 30 of 60 and y must still be 90.
  tweens().rotate(*arm, Axis::Z, 60, 2, {.ease = Ease::Linear});
  run_until(1.0);
  EXPECT_TRUE(same_turn(arm->rotation(), Quat::euler({0, 90, 30})));
  EXPECT_NEAR(arm->position().y, 1, 1e-4) << "an angle tween leaves the position alone";
}

TEST_F(TweenTest, TheStartIsReadWhenTheDelayIsOverAndTheDelayComesOnce) {
  eng::GameObject* o = object({0, 0, 0});
  // The object stands at 4 when the delay ends, so t = 1.5 is halfway from 4 to 10, which is 7. A
  // start read at creation would give 5 there. The way back takes from 2 to 3, with no delay
  // before it.
  tweens().move(*o, Axis::X, 10, 1, {.delay = 1, .ease = Ease::Linear, .pingPong = true});
  run_until(0.5);
  o->set_position({4, 0, 0});  // moved by someone else during the delay
  run_until(1.5);
  EXPECT_NEAR(o->position().x, 7, 1e-3) << "from where the object stood when the tween began";
  run_until(2.5);
  EXPECT_NEAR(o->position().x, 7, 1e-3) << "straight back, no second delay";
  run_until(3.0);
  EXPECT_NEAR(o->position().x, 4, 1e-3);
}

TEST_F(TweenTest, ANewTweenTakesOverItsChannelWhenItBegins) {
  eng::GameObject* o = object();
  eng::TweenId first = tweens().move(*o, Axis::X, 10, 10, {.ease = Ease::Linear});
  eng::TweenId other_axis = tweens().move(*o, Axis::Y, 5, 5, {.ease = Ease::Linear});
  // Shares the x channel with the first tween but waits a second. Until then the first one goes on
  // at 1 unit per second, so it has brought x to 1 when this one takes over.
  eng::TweenId second = tweens().move(*o, Axis::X, -2, 1, {.delay = 1, .ease = Ease::Linear});
  run_until(0.5);
  EXPECT_NEAR(o->position().x, 0.5, 1e-3) << "a tween in its delay holds nothing";
  EXPECT_TRUE(tweens().running(first));
  run_until(1.5);
  EXPECT_FALSE(tweens().running(first));
  EXPECT_TRUE(tweens().running(second));
  EXPECT_NEAR(o->position().x, 1 + (-2 - 1) * 0.5f, 1e-3) << "from 1 (where the first one left it) toward -2";
  EXPECT_NEAR(o->position().y, 1.5, 1e-3) << "another axis runs on beside it";
  EXPECT_TRUE(tweens().running(other_axis));
  run_until(3.0);
  EXPECT_NEAR(o->position().x, -2, 1e-3);

  // Scale of every axis overlaps each single scale axis.
  eng::TweenId sy = tweens().scale(*o, Axis::Y, 4, 2);
  // The y tween started just before covers one of these three axes, so it has to end once this one
  // begins; the 0.1 s stepped next is enough for that.
  tweens().scale(*o, Vec3{2, 2, 2}, 1);
  run_until(3.1);
  EXPECT_FALSE(tweens().running(sy));
}

TEST_F(TweenTest, StopAllStopsOnlyThatObjectWhereItStandsWithoutCompleting) {
  eng::GameObject* a = object();
  eng::GameObject* b = object();
  int completed = 0;
  tweens().move(*a, Axis::X, 4, 2, {.ease = Ease::Linear, .onComplete = [&] { ++completed; }});
  tweens().rotate(*a, Axis::Y, 90, 2, {.pingPong = true});
  tweens().move(*b, Axis::X, 4, 2, {.ease = Ease::Linear, .onComplete = [&] { ++completed; }});
  run_until(1.0);
  EXPECT_EQ(tweens().stop_all(*a), 2);
  EXPECT_EQ(tweens().count(*a), 0u);
  Vec3 held = a->position();
  Quat turn = a->rotation();
  // Goes a second past the end of b's tween, so b completes by itself, while a would show any step
  // that still reached it after the stop.
  run_until(3.0);
  EXPECT_NEAR(a->position().x, held.x, 1e-6);
  EXPECT_TRUE(same_turn(a->rotation(), turn, 1e-3f));
  EXPECT_NEAR(b->position().x, 4, 1e-4);
  EXPECT_EQ(completed, 1) << "only b's tween ended by itself";
  EXPECT_EQ(tweens().size(), 0u);
}

TEST_F(TweenTest, OneLongStepLandsWhereManyFramesDo) {
  eng::GameObject* a = object();
  tweens().move(*a, Axis::Z, 3, 0.8, {.delay = 0.3, .pingPong = true});
  // The second object lives in its own scene so that run_until, which steps the fixture's scene,
  // leaves it alone until the single long step.
  eng::Scene other(engine_, 0, "other");
  eng::GameObject* b = other.create_object("B");
  other.tweens().move(*b, Axis::Z, 3, 0.8, {.delay = 0.3, .pingPong = true});
  run_until(7.3);
  // This one step has to use up the delay and carry the rest through the passes: 7.3 - 0.3 = 7 s,
  // which is 8.75 passes of 0.8 s. The ninth pass runs forward, so z is about 2.56.
  other.tweens().step(7.3);
  EXPECT_NEAR(b->position().z, a->position().z, 1e-3);
  EXPECT_NEAR(a->position().z, 3 * sine(0.75f), 1e-3) << "7 s after the delay: the ninth pass, three quarters in";
}

TEST_F(TweenTest, ZeroDurationSetsTheGoalAndEndsAndDestroyedObjectsDropTheirTweens) {
  eng::GameObject* o = object();
  int done = 0;
  // Ping-pong with no duration has no time to turn back in. The tween is expected to wait out its
  // delay, set the goal, complete once and end there.
  eng::TweenId id = tweens().move(*o, Axis::Y, 2, 0, {.delay = 0.5, .pingPong = true, .onComplete = [&] { ++done; }});
  run_until(0.4);
  EXPECT_NEAR(o->position().y, 0, 1e-6);
  run_until(0.6);
  EXPECT_NEAR(o->position().y, 2, 1e-6);
  EXPECT_FALSE(tweens().running(id));
  EXPECT_EQ(done, 1);

  eng::GameObject* gone = object();
  eng::TweenId g = tweens().move(*gone, Axis::X, 9, 1);
  // The object is destroyed at 0.6 s and the clock then runs to 1.0, well inside the tween's one
  // second. The tween can therefore be gone only because its object is, not because it finished.
  scene_->destroy(gone);
  scene_->flush_destroyed();
  run_until(1.0);
  EXPECT_FALSE(tweens().running(g));
  EXPECT_EQ(tweens().size(), 0u);
}

TEST(EulerNear, PicksTheTripleClosestToTheHint) {
  struct Case {
    Vec3 rotation, hint, expect;
  };
  // Each row has other triples for the same rotation: -400 could as well read -40 or 320, and 350
  // reads -10 when the hint is -12. The hint decides which one comes back, so angles can be
  // followed past 90 or over a full turn without a jump.
  for (Case c : {Case{{150, 30, 0}, {149, 30, 0}, {150, 30, 0}},
                 Case{{-10, 0, 0}, {0, 0, 0}, {-10, 0, 0}},
                 Case{{0, -400, 0}, {0, -395, 0}, {0, -400, 0}},
                 Case{{20, 10, 350}, {20, 10, -12}, {20, 10, -10}}}) {
    Vec3 e = eng::euler_near(Quat::euler(c.rotation), c.hint);
    EXPECT_NEAR(e.x, c.expect.x, 1e-2);
    EXPECT_NEAR(e.y, c.expect.y, 1e-2);
    EXPECT_NEAR(e.z, c.expect.z, 1e-2);
    EXPECT_TRUE(same_turn(Quat::euler(e), Quat::euler(c.rotation)));
  }
}

// The engine steps the tweens in game time: a paused game holds them.
TEST(TweensInTheEngine, RunInGameTimeAndHoldWhilePaused) {
  test::FixtureAssets assets;
  assets.write("scenes/01-one.json", R"({"objects":[{"name":"Box","position":[0,0,0]}]})");
  test::TestGame game(assets.root());
  game.load(1);
  game.frame();
  eng::GameObject* box = game.find("Box");
  ASSERT_TRUE(box);
  game.scene().tweens().move(*box, Axis::X, 4, 2, {.ease = Ease::Linear});
  game.run_until(1.0);
  const float at_pause = box->position().x;
  // The tween begins after the first frame, a little behind the game's clock; at 2 units per
  // second the tolerance allows a lag of 0.025 s.
  EXPECT_NEAR(at_pause, 2, 0.05);
  game.engine().time().set_time_scale(0);
  // The clock that run_until follows goes on during the pause. Were the tween to follow it as
  // well, it would have reached 4 by now; instead its second half runs from 3.0 to 4.0.
  game.run_until(3.0);
  EXPECT_FLOAT_EQ(box->position().x, at_pause);
  game.engine().time().set_time_scale(1);
  game.run_until(4.0);
  EXPECT_NEAR(box->position().x, 4, 1e-4);
}

}  // namespace

// Far from everything and unseen, an angle or position tween keeps its turn or move until
// someone reads or changes the pose: whatever happens meanwhile, the poses read are the bits a
// run writing every frame reads.
TEST_F(TweenTest, AWaitingTurnOrMoveEndsAsEveryFrameWouldHaveWrittenIt) {
  struct Case {
    const char* name;
    bool waits;  // whether the tweened object's pose is expected to wait at all
    // Makes the objects (the first is the tweened one) and its tweens.
    std::function<std::vector<eng::GameObject*>(TweenTest&)> make;
    // What happens at frame `f` besides the tweens (reads, moves of a parent, stops).
    std::function<void(TweenTest&, int f, std::vector<eng::GameObject*>&)> at;
  };
  auto swing = [](TweenTest& t, eng::GameObject& o) {
    t.tweens().rotate(o, Axis::Z, 50, 0.7, {.pingPong = true});
  };
  const std::vector<Case> cases = {
      {"a swing under a turned parent, the parent turning later", true,
       [&](TweenTest& t) {
         eng::GameObject* parent = t.object({3, 0, 0}, {0, 90, 0});
         eng::GameObject* arm = t.scene_->create_object("Arm", parent);
         arm->set_local_position({0, 1, 0});
         swing(t, *arm);
         return std::vector<eng::GameObject*>{arm, parent};
       },
       [](TweenTest&, int f, std::vector<eng::GameObject*>& o) {
         // Frame 40 lies between the reads at 28 and 57, so the parent turns while the arm's own
         // turn may still be unwritten. The result must be as if the arm had been written first.
         if (f == 40) o[1]->set_euler({10, 120, 0});
       }},
      {"a slide in a group at the origin", true,
       [](TweenTest& t) {
         eng::GameObject* group = t.scene_->create_object("Group");
         eng::GameObject* bar = t.scene_->create_object("Bar", group);
         bar->set_position({83.5f, 0, -2.3f});
         t.tweens().move(*bar, Axis::Z, 2.3f, 0.9, {.delay = 0.3, .pingPong = true});
         return std::vector<eng::GameObject*>{bar, group};
       },
       [](TweenTest&, int f, std::vector<eng::GameObject*>& o) {
         // The value is thrown away: the read itself is the event, since it asks for the pose in
         // mid-wait and must not change what later reads give.
         if (f == 50) (void)o[0]->local_position();
       }},
      {"a slide under a placed parent never waits", false,
       [](TweenTest& t) {
         eng::GameObject* group = t.object({1.5f, 0.25f, 0});
         eng::GameObject* bar = t.scene_->create_object("Bar", group);
         t.tweens().move(*bar, Axis::X, 4, 0.9, {.pingPong = true});
         return std::vector<eng::GameObject*>{bar};
       },
       nullptr},
      {"a swing stopped halfway stays where its last step put it", true,
       [&](TweenTest& t) {
         eng::GameObject* o = t.object({0, 4, 0}, {-50, 0, 0});
         swing(t, *o);
         return std::vector<eng::GameObject*>{o};
       },
       [](TweenTest& t, int f, std::vector<eng::GameObject*>& o) {
         // The stop comes five frames after a read, so the pose of step 33 may not have been
         // written yet. It must not be lost: the later reads have to show it, not the pose of
         // frame 28.
         if (f == 33) t.tweens().stop_all(*o[0]);
       }},
      {"two tweens on one object never wait", false,
       [&](TweenTest& t) {
         eng::GameObject* o = t.object({0, 4, 0});
         swing(t, *o);
         t.tweens().rotate(*o, Axis::X, 30, 1.1, {.pingPong = true});
         return std::vector<eng::GameObject*>{o};
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen[2];
    bool waited = false;
    // The same case is played twice from the same start, first watched and then unwatched, and
    // each run collects its own lines in seen for the comparison at the end.
    for (int unwatched = 0; unwatched < 2; ++unwatched) {
      scene_ = std::make_unique<eng::Scene>(engine_, 0, "tweens");
      std::vector<eng::GameObject*> objs = c.make(*this);
      for (int f = 0; f < 90; ++f) {
        objs[0]->set_turn_unwatched(unwatched == 1);
        tweens().step(kFrame);
        // Asked right after the step, before the case's event or the reads below can settle the
        // pose.
        waited = waited || objs[0]->turn_waiting();
        if (c.at) c.at(*this, f, objs);
        // Reads at frames 28, 57, 86 and 89. They are kept rare because a read ends the wait;
        // reading at every frame would leave no stretch in which a pose could stay unwritten.
        if (f % 29 == 28 || f == 89) {
          const Vec3 p = objs[0]->position();
          const Quat q = objs[0]->rotation();
          char line[160];
          // %a writes the exact value in hexadecimal, so equal lines mean equal bits; a rounded
          // decimal could hide a difference in the last place.
          std::snprintf(line, sizeof line, "%a %a %a %a %a %a %a", p.x, p.y, p.z, q.x, q.y, q.z, q.w);
          seen[unwatched].push_back(line);
        }
      }
    }
    EXPECT_EQ(waited, c.waits);
    EXPECT_EQ(seen[0], seen[1]);
  }
}
