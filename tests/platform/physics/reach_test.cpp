// Kinematic bodies out of every dynamic body's reach are parked out of Bullet and tested by the
// world itself; still ones sleep in Bullet. Either way a scene must report the same contacts at
// the same steps as one where everything takes part in every step: each case is played twice,
// once with a dynamic witness riding along beside the kinematic body (so it stays in Bullet)
// and once with the only dynamic body far away (so it is parked), and the two step-stamped
// logs must be the same.
#include <gtest/gtest.h>

#include <cmath>

#include "physics_scene.h"

namespace eng::test {
namespace {

using Log = std::vector<std::string>;

// Writes every report with the step it came in.
struct StampedRecorder : Component {
  const int* step = nullptr;
  Log* log = nullptr;
  void on_trigger_enter(const Contact& c) override { note("enter", c); }
  void on_trigger_exit(const Contact& c) override { note("exit", c); }
  void on_collision_enter(const Contact& c) override { note("collision", c); }
  void note(const char* kind, const Contact& c) {
    log->push_back(std::to_string(*step) + " " + object().name() + " " + kind + " " + c.tag());
  }
};

// Moves its kinematic object along x at `speed` per step for `steps` steps, then stands.
struct Mover : Component {
  float speed = 0.1f;
  int steps = 1 << 30;
  int done = 0;
  void on_physics_step() override {
    if (done++ < steps) object().set_position(object().position() + Vec3{speed, 0, 0});
  }
};

// Turns its object about y by `rate` degrees per step (a spinning hurdle).
struct Spinner : Component {
  float rate = 3;
  void on_physics_step() override { object().rotate_self({0, rate, 0}); }
};

// A dynamic body with no gravity that keeps `offset` from `target` (it is placed there every
// step): it keeps the target in reach and touches nothing.
struct Witness : Component {
  GameObject* target = nullptr;
  Vec3 offset{0, 4, 0};
  void on_physics_step() override {
    if (auto* rb = object().get_component<RigidBody>()) rb->move_position(target->position() + offset);
  }
};

struct Course {
  PhysicsScene s;
  int step = 0;
  Log log;
  GameObject* walker = nullptr;

  // A walker (a kinematic body with a solid box and a trigger sphere) passing a static
  // marker, a static block, a spinning kinematic hurdle with a trigger of its own, and
  // stopping inside a second marker for a long while before moving out of it.
  explicit Course(bool witnessed, int stop_after) {
    auto record = [&](GameObject* o) {
      auto* r = s.add<StampedRecorder>(o);
      r->step = &step;
      r->log = &log;
    };
    GameObject* marker = s.object("Marker", {2, 0, 0});
    s.box(marker, {0.6f, 3, 3}, true);
    record(marker);
    GameObject* block = s.object("Block", {5, -1.2f, 0});
    s.box(block, {1, 1, 1});
    record(block);
    GameObject* hurdle = s.object("Hurdle", {8, 0, 0});
    s.box(hurdle, {0.3f, 0.3f, 3});
    s.box(hurdle, {0.5f, 0.5f, 0.5f}, true);
    s.body(hurdle)->isKinematic = true;
    s.add<Spinner>(hurdle);
    record(hurdle);
    GameObject* stop = s.object("Stop", {12, 0, 0});
    s.box(stop, {2, 3, 3}, true);
    record(stop);
    walker = s.object("Walker", {-2, 0, 0});
    s.box(walker, {0.5f, 0.5f, 0.5f});
    auto* sphere = s.add<SphereCollider>(walker);
    sphere->isTrigger = true;
    sphere->radius = 0.8f;
    s.body(walker)->isKinematic = true;
    auto* m = s.add<Mover>(walker);
    m->steps = stop_after;
    record(walker);
    GameObject* witness = s.object("Witness", witnessed ? Vec3{-2, 4, 0} : Vec3{900, 0, 0});
    s.add<SphereCollider>(witness)->radius = 0.3f;
    s.body(witness)->useGravity = false;
    if (witnessed) s.add<Witness>(witness)->target = walker;
    s.go_live();
  }
  void run(int steps) {
    for (int i = 0; i < steps; ++i, ++step) s.step(1);
  }
};

TEST(PhysicsReach, ParkedOrInBulletAKinematicBodyMeetsTheSameThingsAtTheSameSteps) {
  // The walker stops inside the second marker (sleeping there, or parked and still) and, in
  // the second case, never stops.
  for (int stop_after : {150, 1 << 30}) {
    Course near(true, stop_after), far(false, stop_after);
    near.run(400);
    far.run(400);
    EXPECT_FALSE(near.log.empty());
    EXPECT_EQ(near.log, far.log) << "stop after " << stop_after << " steps";
    EXPECT_EQ(near.walker->position().x, far.walker->position().x);
  }
}

TEST(PhysicsReach, AStillBodySleepsWithItsTouchesAndWakesWhenMoved) {
  for (bool witnessed : {true, false}) {
    Course c(witnessed, 150);  // stands at x = 13 inside "Stop" from step 150
    c.run(400);
    const std::string enter = "Walker enter Stop";
    int enters = 0, exits = 0;
    for (auto& l : c.log) {
      enters += l.find(enter) != std::string::npos;
      exits += l.find("Walker exit Stop") != std::string::npos;
    }
    EXPECT_EQ(enters, 2) << (witnessed ? "in Bullet" : "parked") << ": its box and its sphere enter once each";
    EXPECT_EQ(exits, 0) << "standing still inside keeps the touch: no exit while it sleeps";
    // Moved out again: the exits come.
    c.walker->set_position({20, 0, 0});
    c.run(2);
    exits = 0;
    for (auto& l : c.log) exits += l.find("Walker exit Stop") != std::string::npos;
    EXPECT_EQ(exits, 2);
  }
}

// A runner rolling at a hurdle that spun out of reach all along meets it where its spin has
// put it: the same hit, at the same step, as with the hurdle in Bullet throughout.
TEST(PhysicsReach, AHurdleComesIntoReachWhereItsMotionPutIt) {
  auto play = [](bool witnessed) {
    PhysicsScene s;
    s.floor(0, {0, 0, 0}, 400);
    GameObject* hurdle = s.object("Hurdle", {30, 0.6f, 0});
    s.box(hurdle, {0.3f, 0.3f, 4});
    s.body(hurdle)->isKinematic = true;
    s.add<Spinner>(hurdle)->rate = 2.5f;
    if (witnessed) {
      GameObject* w = s.object("Witness", {30, 6, 0});
      s.add<SphereCollider>(w)->radius = 0.3f;
      s.body(w)->useGravity = false;
      s.add<Witness>(w)->target = hurdle;
    }
    GameObject* runner = s.object("Runner", {0, 0.5f, 0});
    s.add<SphereCollider>(runner);
    auto* rb = s.body(runner);
    rb->freezeRotation = true;
    auto* log = s.add<Recorder>(runner);
    s.go_live();
    int first_hit = -1;
    for (int i = 0; i < 600 && first_hit < 0; ++i) {
      rb->set_velocity({4, rb->velocity().y, 0});
      s.step(1);
      for (auto& l : log->log)
        if (l.find("Hurdle") != std::string::npos) first_hit = i;
    }
    return std::make_pair(first_hit, runner->position());
  };
  auto [step_near, at_near] = play(true);
  auto [step_far, at_far] = play(false);
  EXPECT_GT(step_near, 0) << "the runner reaches the hurdle";
  EXPECT_EQ(step_near, step_far);
  EXPECT_NEAR(at_near.x, at_far.x, 1e-4f);
  EXPECT_NEAR(at_near.z, at_far.z, 1e-4f);
}

// Writes the reports with objects tagged `heard` only, and says so to the world.
struct PickyRecorder : StampedRecorder {
  std::string heard;
  bool hears_contact_with(std::string_view tag) const override { return tag == heard; }
  void on_trigger_enter(const Contact& c) override {
    if (c.tag() == heard) StampedRecorder::on_trigger_enter(c);
  }
  void on_trigger_exit(const Contact& c) override {
    if (c.tag() == heard) StampedRecorder::on_trigger_exit(c);
  }
  void on_collision_enter(const Contact& c) override {
    if (c.tag() == heard) StampedRecorder::on_collision_enter(c);
  }
};

// A parked body leaves out the pairs no one hears; what someone hears it still finds at the
// same step as Bullet does, also when a tag changed on the way (the statics it keeps near it
// are worked out again then, not only once it has gone some way).
TEST(PhysicsReach, AParkedBodyFindsWhatItsHooksHearAtTheSameStepsAndLeavesOutTheRest) {
  auto play = [](bool witnessed) {
    PhysicsScene s;
    int step = 0;
    Log log;
    GameObject* quiet = s.object("Quiet", {2, 0, 0});
    s.box(quiet, {0.6f, 3, 3}, true);
    GameObject* late = s.object("Late", {5, 0, 0});
    s.box(late, {0.6f, 3, 3}, true);
    GameObject* walker = s.object("Walker", {-2, 0, 0});
    s.box(walker, {0.5f, 0.5f, 0.5f});
    auto* sphere = s.add<SphereCollider>(walker);
    sphere->isTrigger = true;
    sphere->radius = 0.8f;
    s.body(walker)->isKinematic = true;
    // Typed, as the game's components are: the world asks a type which hooks it has (an
    // untyped component counts as hearing everything).
    static Registry types;
    if (!types.find("PickyRecorder")) {
      types.add<PickyRecorder>("PickyRecorder");
      types.add<Mover>("Mover");
    }
    static_cast<Mover*>(walker->add_component(types.find("Mover")->create()))->speed = 0.05f;
    auto* r = static_cast<PickyRecorder*>(walker->add_component(types.find("PickyRecorder")->create()));
    r->step = &step;
    r->log = &log;
    r->heard = "Stop";
    GameObject* witness = s.object("Witness", witnessed ? Vec3{-2, 4, 0} : Vec3{900, 0, 0});
    s.add<SphereCollider>(witness)->radius = 0.3f;
    s.body(witness)->useGravity = false;
    if (witnessed) s.add<Witness>(witness)->target = walker;
    s.go_live();
    for (; step < 260; ++step) {
      if (step == 100) late->set_tag("Stop");  // before the walker reaches it
      s.step(1);
    }
    return log;
  };
  const Log near = play(true), far = play(false);
  ASSERT_FALSE(near.empty());
  EXPECT_NE(near.front().find("enter Stop"), std::string::npos) << near.front();
  EXPECT_EQ(near, far);
}

}  // namespace
}  // namespace eng::test
