// Contact reports: which kinds of objects see each other, enter/exit once each, order,
// and hooks that hide or destroy objects in the middle of the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "physics_scene.h"

namespace eng::test {
namespace {

using Log = std::vector<std::string>;

enum class Kind { Static, StaticTrigger, Kinematic, KinematicTrigger, Dynamic, DynamicTrigger };

// An object of that kind at `pos`, with a recorder; dynamic ones float so they stay put.
GameObject* make(PhysicsScene& s, const std::string& name, Kind k, Vec3 pos) {
  GameObject* o = s.object(name, pos);
  bool trigger = k == Kind::StaticTrigger || k == Kind::KinematicTrigger || k == Kind::DynamicTrigger;
  s.box(o, {1, 1, 1}, trigger);
  if (k == Kind::Kinematic || k == Kind::KinematicTrigger) s.body(o)->isKinematic = true;
  if (k == Kind::Dynamic || k == Kind::DynamicTrigger) s.body(o)->useGravity = false;
  s.add<Recorder>(o);
  return o;
}

struct PairCase {
  const char* name;
  Kind a, b;
  const char* report;  // what each side hears of the other, or "" for nothing
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class OverlapPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(OverlapPair, ReportsWhatTheKindsCallFor) {
  const PairCase& c = GetParam();
  PhysicsScene s;
  GameObject* a = make(s, "A", c.a, {0, 0, 0});
  GameObject* b = make(s, "B", c.b, {0.5f, 0.2f, 0});
  s.go_live();
  s.step(3);
  std::string r = c.report;
  Log expect_a = r.empty() ? Log{} : Log{r + " B"};
  Log expect_b = r.empty() ? Log{} : Log{r + " A"};
  EXPECT_EQ(a->get_component<Recorder>()->log, expect_a);
  EXPECT_EQ(b->get_component<Recorder>()->log, expect_b);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, OverlapPair,
    ::testing::Values(PairCase{"static_static", Kind::Static, Kind::Static, ""},
                      PairCase{"static_trigger_static", Kind::StaticTrigger, Kind::Static, ""},
                      PairCase{"static_trigger_static_trigger", Kind::StaticTrigger, Kind::StaticTrigger, ""},
                      PairCase{"kinematic_static", Kind::Kinematic, Kind::Static, ""},
                      PairCase{"kinematic_kinematic", Kind::Kinematic, Kind::Kinematic, ""},
                      PairCase{"kinematic_static_trigger", Kind::Kinematic, Kind::StaticTrigger, "trigger_enter"},
                      PairCase{"kinematic_trigger_static", Kind::KinematicTrigger, Kind::Static, "trigger_enter"},
                      PairCase{"kinematic_trigger_kinematic", Kind::KinematicTrigger, Kind::Kinematic,
                               "trigger_enter"},
                      PairCase{"dynamic_static", Kind::Dynamic, Kind::Static, "collision_enter"},
                      PairCase{"dynamic_kinematic", Kind::Dynamic, Kind::Kinematic, "collision_enter"},
                      PairCase{"dynamic_dynamic", Kind::Dynamic, Kind::Dynamic, "collision_enter"},
                      PairCase{"dynamic_static_trigger", Kind::Dynamic, Kind::StaticTrigger, "trigger_enter"},
                      PairCase{"dynamic_trigger_static", Kind::DynamicTrigger, Kind::Static, "trigger_enter"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsContacts, FallingThroughATriggerEntersAndExitsOnce) {
  PhysicsScene s;
  GameObject* gate = s.object("Gate", {0, 0, 0});
  s.box(gate, {2, 2, 2}, true);
  auto* gate_log = s.add<Recorder>(gate);
  GameObject* ball = s.object("Ball", {0, 3, 0});
  s.add<SphereCollider>(ball);
  s.body(ball);
  auto* ball_log = s.add<Recorder>(ball);
  s.go_live();
  s.step(60);
  EXPECT_LT(ball->position().y, -3.0f) << "a trigger does not hold a body up";
  EXPECT_EQ(ball_log->log, (Log{"trigger_enter Gate", "trigger_exit Gate"}));
  EXPECT_EQ(gate_log->log, (Log{"trigger_enter Ball", "trigger_exit Ball"}));
  ASSERT_EQ(ball_log->colliders.size(), 2u);
  EXPECT_EQ(ball_log->colliders[0], gate->get_component<BoxCollider>());
}

// Walks its kinematic object along x, one step at a time, as a zombie does.
struct Walker : Component {
  float speed = 0.1f;
  void on_physics_step() override { object().set_position(object().position() + Vec3{speed, 0, 0}); }
};

TEST(PhysicsContacts, KinematicWalkerCrossesStaticMarker) {
  PhysicsScene s;
  GameObject* marker = s.object("Marker", {0, 0, 0});
  s.box(marker, {1, 3, 1}, true);
  auto* marker_log = s.add<Recorder>(marker);
  GameObject* zombie = s.object("Zombie", {-4, 0, 0});
  s.add<CapsuleCollider>(zombie);
  s.body(zombie)->isKinematic = true;
  s.add<Walker>(zombie);
  auto* zombie_log = s.add<Recorder>(zombie);
  s.go_live();
  s.step(90);
  EXPECT_GT(zombie->position().x, 4.0f);
  EXPECT_EQ(zombie_log->log, (Log{"trigger_enter Marker", "trigger_exit Marker"}));
  EXPECT_EQ(marker_log->log, (Log{"trigger_enter Zombie", "trigger_exit Zombie"}));
}

TEST(PhysicsContacts, AWalkerWithOnlyATriggerIsJustThatTriggerInBullet) {
  PhysicsScene s;
  GameObject* marker = s.object("Marker", {0, 0, 0});
  s.box(marker, {1, 3, 1}, true);
  auto* marker_log = s.add<Recorder>(marker);
  GameObject* zombie = s.object("Zombie", {-4, 0, 0});
  auto* sphere = s.add<SphereCollider>(zombie);
  sphere->isTrigger = true;
  s.body(zombie)->isKinematic = true;
  s.add<Walker>(zombie);
  auto* zombie_log = s.add<Recorder>(zombie);
  s.go_live();
  s.step(1);
  EXPECT_EQ(s.physics().body_count(), 2u) << "the marker and the zombie's trigger; its body touches nothing";
  s.step(89);
  EXPECT_GT(zombie->position().x, 4.0f);
  EXPECT_EQ(zombie_log->log, (Log{"trigger_enter Marker", "trigger_exit Marker"}));
  EXPECT_EQ(marker_log->log, (Log{"trigger_enter Zombie", "trigger_exit Zombie"}));
  // Given a solid collider later, the body goes into the world after all.
  s.add<BoxCollider>(zombie);
  s.step(1);
  EXPECT_EQ(s.physics().body_count(), 3u);
  s.scene().destroy(zombie);
  s.step(1);
  EXPECT_EQ(s.physics().body_count(), 1u);
}

TEST(PhysicsContacts, KinematicHurdleHitsTheRunnerAndPushesIt) {
  PhysicsScene s;
  s.floor(0);
  GameObject* runner = s.object("Runner", {0, 1, 0});
  s.add<CapsuleCollider>(runner);
  s.body(runner)->freezeRotation = true;
  auto* runner_log = s.add<Recorder>(runner);
  GameObject* hurdle = s.object("Hurdle", {-3, 0.5f, 0});
  s.box(hurdle, {0.5f, 1, 2});
  s.body(hurdle)->isKinematic = true;
  s.add<Walker>(hurdle);
  s.go_live();
  s.step(60);
  Log hits;
  for (auto& l : runner_log->log)
    if (l == "collision_enter Hurdle") hits.push_back(l);
  EXPECT_EQ(hits.size(), 1u);
  EXPECT_GT(runner->position().x, 1.0f) << "the runner is pushed along";
}

TEST(PhysicsContacts, EachColliderOfACompoundBodyIsNamed) {
  PhysicsScene s;
  GameObject* floor = s.floor(0);
  auto* floor_log = s.add<Recorder>(floor);
  GameObject* cart = s.object("Cart", {0, 1, 0});
  BoxCollider* left = s.box(cart, {1, 1, 1});
  left->center = {-1.5f, 0, 0};
  BoxCollider* right = s.box(cart, {1, 1, 1});
  right->center = {1.5f, 0, 0};
  s.body(cart)->freezeRotation = true;
  s.go_live();
  s.step(60);
  EXPECT_NEAR(cart->position().y, 0.5f, 0.015f);
  EXPECT_EQ(floor_log->log, (Log{"collision_enter Cart", "collision_enter Cart"}));
  EXPECT_EQ(floor_log->colliders, (std::vector<Component*>{left, right})) << "in collider order";
}

TEST(PhysicsContacts, ReportsComeInSerialOrder) {
  PhysicsScene s;
  GameObject* gate = s.object("Gate", {0, 0, 0});
  s.box(gate, {10, 1, 1}, true);
  auto* gate_log = s.add<Recorder>(gate);
  std::vector<GameObject*> ps;
  for (int i = 0; i < 5; ++i) {
    GameObject* o = s.object("P" + std::to_string(i), {4.0f - 2.0f * i, 0, 0});
    s.box(o, {0.5f, 0.5f, 0.5f});
    s.body(o)->useGravity = false;
    ps.push_back(o);
  }
  s.go_live();
  // Shown again last to first, so that Bullet holds their pairs the other way round.
  for (auto* o : ps) o->set_active(false);
  for (auto it = ps.rbegin(); it != ps.rend(); ++it) (*it)->set_active(true);
  s.step();
  EXPECT_EQ(gate_log->log, (Log{"trigger_enter P0", "trigger_enter P1", "trigger_enter P2", "trigger_enter P3",
                                "trigger_enter P4"}));
}

TEST(PhysicsContacts, HiddenObjectLeavesSilentlyAndEntersAgainWhenShown) {
  PhysicsScene s;
  GameObject* gate = s.object("Gate", {0, 0, 0});
  s.box(gate, {2, 2, 2}, true);
  auto* gate_log = s.add<Recorder>(gate);
  GameObject* coin = s.object("Coin", {0, 0, 0});
  s.add<SphereCollider>(coin);
  s.body(coin)->useGravity = false;
  s.go_live();
  s.step(2);
  ASSERT_EQ(gate_log->log, Log{"trigger_enter Coin"});
  coin->set_active(false);
  s.step(5);
  EXPECT_EQ(gate_log->log, Log{"trigger_enter Coin"}) << "no exit for an object that left the world";
  coin->set_active(true);
  s.step(2);
  EXPECT_EQ(gate_log->log, (Log{"trigger_enter Coin", "trigger_enter Coin"}));
  // Hidden and shown between two steps (a pooled coin used again): a new visit.
  coin->set_active(false);
  coin->set_active(true);
  s.step();
  EXPECT_EQ(gate_log->log, (Log{"trigger_enter Coin", "trigger_enter Coin", "trigger_enter Coin"}));
}

// Destroys or hides the other object, or itself, from inside a contact hook.
struct Breaker : Component {
  enum Mode { DestroyOther, HideOther, DestroySelf } mode = DestroyOther;
  int hooks = 0;
  void on_collision_enter(const Contact& c) override { act(c); }
  void on_trigger_enter(const Contact& c) override { act(c); }

 private:
  void act(const Contact& c) {
    ++hooks;
    if (mode == DestroyOther) scene().destroy(c.other);
    else if (mode == HideOther) c.other->set_active(false);
    else scene().destroy(&object());
  }
};

class BreakInHook : public ::testing::TestWithParam<Breaker::Mode> {};

// Each box rests on the floor inside a static trigger. Pairs are reported by serial: first
// box i with its trigger (box first), then the floor with each box (floor first).
TEST_P(BreakInHook, LaterReportsSeeTheChangeAndNothingDangles) {
  const Breaker::Mode mode = GetParam();
  PhysicsScene s;
  GameObject* floor = s.floor(0);
  s.add<Breaker>(floor)->mode = mode;
  auto* floor_log = s.add<Recorder>(floor);
  std::vector<ObjectRef> objects;
  for (int i = 0; i < 3; ++i) {
    GameObject* o = s.object("Box" + std::to_string(i), {3.0f * i, 0.6f, 0});
    s.box(o);
    s.body(o);
    s.add<Breaker>(o)->mode = mode;
    GameObject* t = s.object("Trigger" + std::to_string(i), {3.0f * i, 0.6f, 0});
    s.box(t, {0.5f, 0.5f, 0.5f}, true);
    s.add<Breaker>(t)->mode = mode;
    objects.push_back(o->ref());
    objects.push_back(t->ref());
  }
  s.go_live();
  s.step(30);
  for (auto& r : objects) {
    if (r) {
      EXPECT_FALSE(r->active_in_hierarchy()) << r->name();
    }
  }
  // Destroying or hiding the other side: the floor still lands every box it was dropped on
  // and its later components still hear of it. Destroying oneself: the triggers took the
  // boxes (and themselves) away before they ever reached the floor.
  const size_t landed = mode == Breaker::DestroySelf ? 0u : 3u;
  EXPECT_EQ(floor_log->log.size(), landed);
  EXPECT_EQ(floor->get_component<Breaker>()->hooks, static_cast<int>(landed));
  EXPECT_EQ(s.physics().body_count(), 1u) << "only the floor is left in Bullet";
  s.step(30);
  EXPECT_EQ(floor_log->log.size(), landed);
}

INSTANTIATE_TEST_SUITE_P(Physics, BreakInHook,
                         ::testing::Values(Breaker::DestroyOther, Breaker::HideOther, Breaker::DestroySelf));

TEST(PhysicsContacts, DestroyedObjectsTakeTheirBulletObjectsWithThem) {
  PhysicsScene s;
  s.floor(0);
  GameObject* o = s.object("Box", {0, 0.5f, 0});
  s.box(o);
  s.box(o, {0.2f, 0.2f, 0.2f}, true);
  s.body(o);
  s.go_live();
  s.step(5);
  EXPECT_EQ(s.physics().body_count(), 3u);  // floor, body, trigger
  s.scene().destroy(o);
  EXPECT_EQ(s.physics().body_count(), 1u);
  s.step(5);
  EXPECT_EQ(s.physics().body_count(), 1u);
}


// A trigger's overlap is a yes-or-no test of the two shapes as they stand: for each pair of
// shapes (turned, scaled, offset, a compound's child) just apart and just overlapping, a
// trigger enters exactly when the surfaces meet.
TEST(PhysicsContacts, ATriggerEntersWhenTheShapesMeetWhateverTheirKinds) {
  enum Shape { Sphere, Box, Capsule, TwoBoxes };
  struct Case {
    const char* name;
    Shape trigger_shape;
    Vec3 trigger_euler, trigger_scale;
    Shape other_shape;
    Vec3 dir;     // from the trigger to the other, unit length
    float touch;  // the distance along dir at which the surfaces meet (< 0: the turned unit
                  // box's reach along dir, plus the other unit box's half)
  };
  const float d = 0.7071068f;  // half the diagonal of a unit square
  const float c = 0.8660254f;  // half the diagonal of a unit cube
  const float r3 = 0.5773503f;
  const std::vector<Case> cases = {
      {"sphere and sphere", Sphere, {}, {1, 1, 1}, Sphere, {1, 0, 0}, 1.0f},
      {"sphere and a face of a box", Box, {}, {1, 1, 1}, Sphere, {0, 1, 0}, 1.0f},
      {"sphere and a turned box's edge", Box, {0, 0, 45}, {1, 1, 1}, Sphere, {1, 0, 0}, d + 0.5f},
      {"sphere and a box's corner", Box, {}, {1, 1, 1}, Sphere, {r3, r3, r3}, c + 0.5f},
      {"sphere and a stretched box", Box, {}, {3, 1, 1}, Sphere, {1, 0, 0}, 2.0f},
      {"box and a sphere trigger", Sphere, {}, {1, 1, 1}, Box, {0, 0, 1}, 1.0f},
      {"scaled sphere and sphere", Sphere, {}, {2, 2, 2}, Sphere, {0, 1, 0}, 1.5f},
      {"box and box", Box, {}, {1, 1, 1}, Box, {1, 0, 0}, 1.0f},
      {"box and a turned box's edge", Box, {0, 0, 45}, {1, 1, 1}, Box, {1, 0, 0}, d + 0.5f},
      {"box and a box turned about two axes", Box, {0, 45, 35.26439f}, {1, 1, 1}, Box, {1, 0, 0}, -1},
      {"box and a long box", Box, {}, {1, 1, 1}, Box, {0, 0, 1}, 1.0f},
      {"capsule side and box", Capsule, {}, {1, 1, 1}, Box, {1, 0, 0}, 0.8f},
      {"capsule end and sphere", Capsule, {}, {1, 1, 1}, Sphere, {0, 1, 0}, 1.4f},
      {"sphere and the near box of a pair", Sphere, {}, {1, 1, 1}, TwoBoxes, {1, 0, 0}, 2.5f},
  };
  for (const Case& k : cases)
    for (float gap : {0.01f, -0.01f}) {
      SCOPED_TRACE(std::string(k.name) + (gap > 0 ? ", just apart" : ", just overlapping"));
      PhysicsScene s;
      auto shape = [&](GameObject* o, Shape sh, bool trigger) {
        if (sh == Sphere) {
          auto* sp = s.add<SphereCollider>(o);
          sp->isTrigger = trigger;
        } else if (sh == Box) {
          s.box(o, {1, 1, 1}, trigger);
        } else if (sh == Capsule) {
          auto* cap = s.add<CapsuleCollider>(o);
          cap->radius = 0.3f;
          cap->height = 1.8f;
          cap->isTrigger = trigger;
        } else {
          // Two unit boxes 3 apart (a compound); the trigger meets the first.
          s.box(o)->center = {-1.5f, 0, 0};
          s.box(o)->center = {1.5f, 0, 0};
        }
      };
      GameObject* t = s.object("Trigger");
      t->set_rotation(Quat::euler(k.trigger_euler));
      t->set_local_scale(k.trigger_scale);
      shape(t, k.trigger_shape, true);
      // The other side: a floating body, placed so that its surface is `gap` off the trigger's.
      GameObject* o = s.object("Other");
      shape(o, k.other_shape, false);
      s.body(o)->useGravity = false;
      float touch = k.touch;
      if (touch < 0) {
        const Quat q = Quat::euler(k.trigger_euler);
        touch = 0.5f;
        for (Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) touch += 0.5f * std::fabs(dot(q * axis, k.dir));
      }
      o->set_position(k.dir * (touch + gap));
      auto* rec = s.add<Recorder>(o);
      auto* heard = s.add<Recorder>(t);
      s.go_live();
      s.step();
      EXPECT_EQ(rec->log, gap > 0 ? Log{} : Log{"trigger_enter Trigger"});
      if (gap < 0 && k.other_shape == TwoBoxes) {
        ASSERT_EQ(heard->colliders.size(), 1u);
        EXPECT_EQ(heard->colliders[0], o->components()[0].get()) << "the box that was met";
      }
    }
}

}  // namespace
}  // namespace eng::test
