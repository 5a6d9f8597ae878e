// Bodies moving under Bullet: gravity, rest, impulses, moves, shapes, hiding and replay.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "physics_scene.h"
#include "platform/object/reflection.h"

namespace eng::test {
namespace {

// Semi-implicit Euler from rest: v_n = g n dt, y_n = y0 + g dt^2 n (n + 1) / 2.
float fallen(int n) { return -9.81f * PhysicsScene::kDt * PhysicsScene::kDt * n * (n + 1) * 0.5f; }

struct FallCase {
  // Also the test's suffix through the generator below, so it must be unique in the suite and hold
  // only letters, digits and underscores.
  const char* name;
  bool use_gravity;
  bool under_parent;  // a child of a turned, moved parent: the write-back goes through it
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FallCase;
// without it a failing case is printed as raw bytes.
void PrintTo(const FallCase& c, std::ostream* os) { *os << c.name; }

class Falling : public ::testing::TestWithParam<FallCase> {};

// Compares the body with the closed form after 25 steps (0.5 s): velocity -4.905 and a drop of
// 9.81 * 0.0004 * 325 = 1.2753. The tolerance is tight enough to tell the order of integration:
// moving before the velocity update would drop only 1.1772, and the exact parabola 1.2263.
TEST_P(Falling, FollowsGravityOneStepAtATime) {
  const FallCase& c = GetParam();
  PhysicsScene s;
  GameObject* parent = nullptr;
  if (c.under_parent) {
    parent = s.object("Parent", {10, 2, -3});
    // The quarter turn swaps the parent's x and z axes relative to the world, so a world pose
    // stored as a local one would show up in the x and z checks as well as in y.
    parent->set_rotation(Quat::euler({0, 90, 0}));
  }
  GameObject* o = s.object("Box", {1, 10, 2}, parent);
  s.box(o);
  RigidBody* rb = s.body(o);
  rb->useGravity = c.use_gravity;
  s.go_live();
  // Read back instead of assumed to be {1, 10, 2}, because the child's world position passes
  // through the parent's turn and may carry rounding.
  const Vec3 start = o->position();
  const int n = 25;
  s.step(n);
  const float g = c.use_gravity ? -9.81f : 0.0f;
  EXPECT_NEAR(rb->velocity().y, g * PhysicsScene::kDt * n, 1e-4);
  EXPECT_NEAR(o->position().y, start.y + (c.use_gravity ? fallen(n) : 0.0f), 1e-4);
  EXPECT_NEAR(o->position().x, start.x, 1e-5);
  EXPECT_NEAR(o->position().z, start.z, 1e-5);
  if (parent) {
    EXPECT_FLOAT_EQ(parent->position().y, 2.0f) << "the parent is not moved by its child's body";
  }
}

INSTANTIATE_TEST_SUITE_P(Physics, Falling,
                         ::testing::Values(FallCase{"gravity", true, false}, FallCase{"no_gravity", false, false},
                                           FallCase{"child", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The underside starts 2.5 above the floor and lands after about 0.7 s, so 150 steps (3 s) leave
// over two seconds to settle before the pose and speed are checked.
TEST(Physics, BoxComesToRestOnTheFloorAndReportsOneCollision) {
  PhysicsScene s;
  s.floor(0);
  GameObject* o = s.object("Box", {0, 3, 0});
  s.box(o);
  RigidBody* rb = s.body(o);
  auto* rec = s.add<Recorder>(o);
  s.go_live();
  s.step(150);
  EXPECT_NEAR(o->position().y, 0.5f, 0.015f) << "a unit box rests half a unit above the floor";
  EXPECT_LT(rb->velocity().length(), 0.05f);
  EXPECT_LT(angle_between(o->rotation(), Quat{}), 0.5f);
  // The whole log is compared, so a second report from a bounce or from lying on the floor would
  // fail too. The tag is "Floor" because PhysicsScene::object() tags each object with its name.
  EXPECT_EQ(rec->log, std::vector<std::string>{"collision_enter Floor"});
}

struct ImpulseCase {
  float mass;
  Vec3 impulse;
  // Impulse divided by mass, per axis: {3, 0, -1} on mass 0.5 gives {6, 0, -2}.
  Vec3 expected_dv;
};

void PrintTo(const ImpulseCase& c, std::ostream* os) {
  *os << "mass " << c.mass << " impulse (" << c.impulse.x << ", " << c.impulse.y << ", " << c.impulse.z << ")";
}

class Impulse : public ::testing::TestWithParam<ImpulseCase> {};

// The velocity is read on both sides of add_impulse with no step between, so gravity adds nothing
// to the difference and an impulse queued for the next step would fail.
TEST_P(Impulse, ChangesVelocityByImpulseOverMassAtOnce) {
  const ImpulseCase& c = GetParam();
  PhysicsScene s;
  GameObject* o = s.object("Box", {0, 5, 0});
  s.box(o);
  RigidBody* rb = s.body(o, c.mass);
  s.go_live();
  // Three steps give the body a downward speed of about 0.59 first, so an impulse that replaced
  // the velocity instead of adding to it would be noticed.
  s.step(3);
  const Vec3 before = rb->velocity();
  rb->add_impulse(c.impulse);
  const Vec3 dv = rb->velocity() - before;
  EXPECT_NEAR(dv.x, c.expected_dv.x, 1e-5);
  EXPECT_NEAR(dv.y, c.expected_dv.y, 1e-5);
  EXPECT_NEAR(dv.z, c.expected_dv.z, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Physics, Impulse,
                         ::testing::Values(ImpulseCase{1, {0, 5, 0}, {0, 5, 0}}, ImpulseCase{2, {0, 5, 0}, {0, 2.5f, 0}},
                                           ImpulseCase{0.5f, {3, 0, -1}, {6, 0, -2}}));

TEST(Physics, KinematicBodyIgnoresImpulsesAndGravity) {
  PhysicsScene s;
  GameObject* o = s.object("Hurdle", {0, 5, 0});
  s.box(o);
  RigidBody* rb = s.body(o);
  rb->isKinematic = true;
  s.go_live();
  // On a dynamic body of mass 1 this would mean 10 units per second upwards, about 2 units over
  // the ten steps, so an impulse that got through could not be missed.
  rb->add_impulse({0, 10, 0});
  s.step(10);
  // Exact equality: the pose of a kinematic body must come through the steps without even a
  // rounding change.
  EXPECT_EQ(o->position(), (Vec3{0, 5, 0}));
}

// Moves a body to a target from its physics-step hook, once.
struct MoveOnce : Component {
  // Must be set before the first physics step unless done is already true, since the hook uses it
  // unchecked.
  RigidBody* rb = nullptr;
  Vec3 target;
  // Doubles as an off switch: a test that sets it to true beforehand gets a component that does
  // nothing.
  bool done = false;
  void on_physics_step() override {
    // Without this the body would be put back on the target at each step and its velocity would
    // never show in its position.
    if (done) return;
    done = true;
    rb->move_position(target);
  }
};

struct RelocateCase {
  const char* name;
  bool in_hook;  // move_position from the hook, or a teleport by set_position before the step
};

void PrintTo(const RelocateCase& c, std::ostream* os) { *os << c.name; }

class Relocate : public ::testing::TestWithParam<RelocateCase> {};

// Either way of relocating must change only the place. The single step then runs from the target
// with the old velocity plus gravity: v.y = 2 - 0.1962 = 1.8038, so the body ends at x = 5.06 and
// y = 4.0361. Deriving a velocity from the jump instead would give 5 / 0.02 = 250 along x.
TEST_P(Relocate, KeepsTheVelocity) {
  PhysicsScene s;
  GameObject* o = s.object("Runner", {0, 1, 0});
  s.box(o);
  RigidBody* rb = s.body(o);
  const Vec3 target{5, 4, -2};
  MoveOnce* mover = s.add<MoveOnce>(o);
  mover->rb = rb;
  mover->target = target;
  // The mover is present in both cases, but for the teleport it counts as done, so only
  // set_position moves the body.
  mover->done = !GetParam().in_hook;
  s.go_live();
  rb->set_velocity({3, 2, 0});
  if (!GetParam().in_hook) o->set_position(target);
  s.step();
  const float dt = PhysicsScene::kDt;
  const Vec3 v{3, 2 - 9.81f * dt, 0};
  EXPECT_NEAR(rb->velocity().x, v.x, 1e-5);
  EXPECT_NEAR(rb->velocity().y, v.y, 1e-5);
  EXPECT_NEAR(o->position().x, target.x + v.x * dt, 1e-5);
  EXPECT_NEAR(o->position().y, target.y + v.y * dt, 1e-5);
  EXPECT_NEAR(o->position().z, target.z, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Physics, Relocate,
                         ::testing::Values(RelocateCase{"move_position", true}, RelocateCase{"teleport", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShapeCase {
  const char* name;
  Vec3 scale;
  float expected_y;  // where the object's origin rests on a floor at 0
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class RestingShape : public ::testing::TestWithParam<ShapeCase> {};

// The case's name picks the collider, and a name not listed in the branches becomes a capsule.
// Expected heights are the scaled distance from origin to underside: tall_box 1 * 3 / 2 = 1.5,
// capsule_y_scaled 2 * 2 / 2 = 2, while capsule_x lies on its side and rests on its radius, 0.5,
// whatever its height.
TEST_P(RestingShape, RestsAtItsScaledExtent) {
  const ShapeCase& c = GetParam();
  const std::string n = c.name;
  PhysicsScene s;
  s.floor(0);
  GameObject* o = s.object("Thing", {0, 4, 0});
  o->set_local_scale(c.scale);
  if (n == "box" || n == "tall_box") {
    s.box(o);
  } else if (n == "offset_box") {
    // With the centre one unit up, the underside is half a unit above the origin, so at rest the
    // origin is at -0.5, below the floor's top face.
    s.box(o)->center = {0, 1, 0};
  } else if (n == "sphere") {
    s.add<SphereCollider>(o);
  } else {
    auto* cap = s.add<CapsuleCollider>(o);
    cap->direction = n == "capsule_x" ? Axis::X : Axis::Y;
    cap->height = n == "capsule_x" ? 3.0f : 2.0f;
  }
  // Keeps the shape as it was placed; an upright capsule could otherwise tip over and rest on its
  // side, at a different height.
  s.body(o)->freezeRotation = true;
  s.go_live();
  s.step(150);
  EXPECT_NEAR(o->position().y, c.expected_y, 0.015f);
}

INSTANTIATE_TEST_SUITE_P(Physics, RestingShape,
                         ::testing::Values(ShapeCase{"box", {1, 1, 1}, 0.5f}, ShapeCase{"tall_box", {1, 3, 1}, 1.5f},
                                           ShapeCase{"offset_box", {1, 1, 1}, -0.5f},
                                           ShapeCase{"sphere", {2, 2, 2}, 1.0f},
                                           ShapeCase{"capsule_y", {1, 1, 1}, 1.0f},
                                           ShapeCase{"capsule_x", {1, 1, 1}, 0.5f},
                                           ShapeCase{"capsule_y_scaled", {1, 2, 1}, 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the field is written, with no call to changed(), so a collider on a body has to be picked
// up from its new value alone.
TEST(Physics, ColliderChangedAtRunTimeIsRebuilt) {
  PhysicsScene s;
  s.floor(0);
  GameObject* o = s.object("Runner", {0, 0.5f, 0});
  BoxCollider* b = s.box(o);
  s.body(o)->freezeRotation = true;
  s.go_live();
  s.step(20);
  // Resting first makes the later drop the work of the new size and not of an unfinished fall.
  ASSERT_NEAR(o->position().y, 0.5f, 0.015f);
  b->size = {1, 0.4f, 1};  // ducking
  s.step(60);
  // Half of the new height 0.4. With the old shape still in place the body would stay at 0.5.
  EXPECT_NEAR(o->position().y, 0.2f, 0.015f);
}

// Turns a body from its physics-step hook, once.
struct TurnOnce : Component {
  Quat target;
  bool done = false;
  void on_physics_step() override {
    // Looks for the body on the same object, so a RigidBody must be there by the time the hook
    // runs.
    if (!done) object().get_component<RigidBody>()->move_rotation(target);
    done = true;
  }
};

// Freezing stops contacts and spin from turning the body, but a turn asked for by move_rotation
// must still go through. It happens in the first step; the other four show that it lasts.
TEST(Physics, MoveRotationTurnsABodyWithFrozenRotation) {
  PhysicsScene s;
  GameObject* o = s.object("Runner", {0, 5, 0});
  s.box(o);
  s.body(o)->freezeRotation = true;
  s.add<TurnOnce>(o)->target = Quat::euler({0, 90, 0});
  s.go_live();
  s.step(5);
  EXPECT_LT(angle_between(o->rotation(), Quat::euler({0, 90, 0})), 1e-3f);
}

// The unfrozen run is the control: it proves that the landing does turn this box, so the frozen
// run cannot pass merely because nothing pushed on it.
TEST(Physics, FreezeRotationKeepsTheRotationExactly) {
  for (bool freeze : {true, false}) {
    PhysicsScene s;
    s.floor(0);
    GameObject* o = s.object("Box", {0, 2, 0});
    o->set_rotation(Quat::euler({0, 0, 30}));
    // Read back from the object, so the exact comparison below does not depend on what storing the
    // rotation does to its last bits.
    const Quat tilted = o->rotation();
    s.box(o);
    s.body(o)->freezeRotation = freeze;
    s.go_live();
    // The lowest edge is about 0.68 under the centre and lands after roughly 26 steps; the rest is
    // time for the unfrozen box to tip.
    s.step(100);
    if (freeze) EXPECT_EQ(o->rotation(), tilted);
    else EXPECT_GT(angle_between(o->rotation(), tilted), 10.0f) << "a tilted box lands on its edge and turns";
  }
}

TEST(Physics, StaticColliderMovedByGameCodeCatchesAndDropsABody) {
  PhysicsScene s;
  // A floor tile in a track segment: moving the segment moves the (static) tile.
  GameObject* segment = s.object("Segment", {-20, 0, 0});
  // The position is in world space, so the tile sits at {0, -0.5, 0} relative to the segment.
  // Moving the segment to the origin therefore puts the tile's top face at height 0, right under
  // the box.
  GameObject* tile = s.object("Tile", {-20, -0.5f, 0}, segment);
  s.box(tile, {4, 1, 4});
  GameObject* o = s.object("Box", {0, 2, 0});
  s.box(o);
  s.body(o);
  s.go_live();
  // The box is already falling, and has dropped only about 0.06, when the tile arrives beneath it.
  s.step(5);
  segment->set_position({0, 0, 0});
  s.step(150);
  EXPECT_NEAR(o->position().y, 0.5f, 0.015f);
  // Three seconds at rest would have put a sleeping body to sleep; this one must fall.
  segment->set_position({-20, 0, 0});
  s.step(10);
  // Ten steps of free fall are 0.216, from 0.5 to about 0.284. Nine would reach only 0.323, so the
  // body has to start falling in the very first step after the tile leaves.
  EXPECT_LT(o->position().y, 0.3f);
}

// Covers both orders of assembly on a live object: a collider that later gets a body, and a body
// that later gets a collider.
TEST(Physics, ComponentsAddedToALiveObjectJoinItsBody) {
  PhysicsScene s;
  s.floor(0);
  GameObject* crate = s.object("Crate", {0, 3, 0});
  s.box(crate);  // static for now
  GameObject* ghost = s.object("Ghost", {5, 3, 0});
  s.body(ghost)->freezeRotation = true;  // a body without a shape falls through everything
  s.go_live();
  s.step(10);
  EXPECT_EQ(crate->position().y, 3.0f);
  // Ten steps lower it by only about 0.22, so it is still well above the floor when it gets its
  // box.
  EXPECT_LT(ghost->position().y, 3.0f);
  s.body(crate);  // now it falls
  s.box(ghost);   // now it lands
  // Added after the scene went live as well, so contact reports must also reach components that
  // join late.
  s.add<Recorder>(ghost);
  s.step(150);
  EXPECT_NEAR(crate->position().y, 0.5f, 0.015f);
  EXPECT_NEAR(ghost->position().y, 0.5f, 0.015f);
  EXPECT_EQ(ghost->get_component<Recorder>()->log, std::vector<std::string>{"collision_enter Floor"});
}

TEST(Physics, SetKinematicStopsAndRestartsTheFall) {
  PhysicsScene s;
  GameObject* o = s.object("Box", {0, 10, 0});
  s.box(o);
  RigidBody* rb = s.body(o);
  s.go_live();
  s.step(10);
  rb->set_kinematic(true);
  const Vec3 held = o->position();
  s.step(10);
  // Exact, since the body had a speed of about 1.96 when it was stopped and none of it may leak
  // into the pose.
  EXPECT_EQ(o->position(), held);
  o->set_position({2, 8, 0});  // a kinematic body follows its object
  s.step();
  EXPECT_EQ(o->position(), (Vec3{2, 8, 0}));
  rb->set_kinematic(false);
  s.step(10);
  // The fall starts again from rest at height 8, ending near 7.784. Had the body kept its earlier
  // 1.96 of speed, or gained some from being moved from near 10 to 8, it would be far outside the
  // tolerance.
  EXPECT_NEAR(o->position().y, 8 + fallen(10), 1e-4);
}

TEST(Physics, HiddenObjectLeavesTheWorldAndReturnsWhereItIsShown) {
  PhysicsScene s;
  GameObject* o = s.object("Box", {0, 10, 0});
  s.box(o);
  RigidBody* rb = s.body(o);
  s.go_live();
  s.step(5);
  ASSERT_EQ(s.physics().body_count(), 1u);
  o->set_active(false);
  // Checked without a step in between: hiding takes the body out of the world at once, and showing
  // it below puts it back at once.
  EXPECT_EQ(s.physics().body_count(), 0u);
  const Vec3 hidden_at = o->position();
  s.step(10);
  EXPECT_EQ(o->position(), hidden_at) << "a hidden body does not fall";
  o->set_position({3, 20, 0});
  o->set_active(true);
  EXPECT_EQ(s.physics().body_count(), 1u);
  // The speed of about 0.98 gained before hiding is dropped, which is why the last check can use
  // the from-rest formula again.
  EXPECT_EQ(rb->velocity(), Vec3{});
  s.step(4);
  EXPECT_NEAR(o->position().x, 3.0f, 1e-5);
  EXPECT_NEAR(o->position().y, 20 + fallen(4), 1e-4);
}

// A scene with stacking, tumbling, impulses and a kinematic mover; every pose, every step.
std::vector<float> replay() {
  PhysicsScene s;
  s.floor(0);
  std::vector<GameObject*> bodies;
  for (int i = 0; i < 6; ++i) {
    // Neighbours are only 0.3 apart in x and 1.1 in height, so the falling bodies land on one
    // another and produce many contacts, where a difference in solving order would show.
    GameObject* o = s.object("B" + std::to_string(i), {0.3f * i, 1.0f + 1.1f * i, 0.2f * (i % 2)});
    o->set_rotation(Quat::euler({7.0f * i, 11.0f * i, 3.0f * i}));
    // Bodies 2 and 5 are spheres, the other four are boxes.
    if (i % 3 == 2) s.add<SphereCollider>(o);
    else s.box(o, {1, 0.8f, 1.2f});
    s.body(o, 1.0f + i);
    bodies.push_back(o);
  }
  GameObject* sweeper = s.object("Sweeper", {-6, 0.5f, 0});
  s.box(sweeper, {0.5f, 1, 3});
  s.body(sweeper)->isKinematic = true;
  s.go_live();
  std::vector<float> out;
  for (int step = 0; step < 200; ++step) {
    // Set before each step at 0.05 per step, or 2.5 units per second. It reaches x = 0 at step 120
    // and ends at 3.95, after passing through the area where the pile lands.
    sweeper->set_position({-6 + 0.05f * step, 0.5f, 0});
    // Body 1 has mass 2, so its velocity changes by {1, 2.5, -0.5}.
    if (step == 40) bodies[1]->get_component<RigidBody>()->add_impulse({2, 5, -1});
    s.step();
    for (auto* o : bodies) {
      Vec3 p = o->position();
      Quat q = o->rotation();
      // Seven floats per body, 42 per step, 8400 in the end. The last check of the replay test
      // indexes into this layout, so the two must change together.
      out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
  }
  return out;
}

// Both runs build their own scene in one process, so state left over from the first, or an order
// that depends on heap addresses, can surface as a difference.
TEST(Physics, TwoRunsOfTheSameSceneAreBitIdentical) {
  std::vector<float> a = replay();
  std::vector<float> b = replay();
  // Has to stop the test on failure, because memcmp below reads a.size() floats from both buffers.
  ASSERT_EQ(a.size(), b.size());
  // Compares bits, not values: there is no tolerance, and even 0.0 against -0.0 counts as a
  // difference.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  // Guards against two identical runs in which nothing happened. The indices are the height of the
  // last body after the first step, 7 * 5 + 1, and after the last one.
  EXPECT_NE(a[7 * 5 + 1], a[a.size() - 7 + 1]) << "the bodies did move";
}

// What the scene loader does with a field: the registered name must reach the member.
struct NoLoad : LoadContext {
  std::vector<std::string> errors;
  void error(const std::string& path, const std::string& message) override { errors.push_back(path + ": " + message); }
  // Runs the work at once, as this test has no later loading phase that would do it.
  void defer(std::function<void()> fn) override { fn(); }
  // The fields tested here hold plain values, so no reference to another object needs to be found.
  GameObject* resolve(const std::string&, const std::string&) override { return nullptr; }
  TemplateRef find_template(const std::string&, const std::string&) override { return nullptr; }
  void keep_alive(std::shared_ptr<void>) override {}
};

TEST(Physics, RegisteredFieldsReachTheirMembers) {
  Registry r;
  register_physics_types(r);
  struct FieldCase {
    const char* type;
    const char* field;
    json value;
    std::function<bool(Component&)> check;
  };
  // A value equal to the member's default would pass even if reading did nothing, hence false for
  // useGravity. The direction is tested in both accepted forms: the number 2 for Z and the string
  // "x" for X.
  const std::vector<FieldCase> cases = {
      {"RigidBody", "mass", 2.5, [](Component& c) { return static_cast<RigidBody&>(c).mass == 2.5f; }},
      {"RigidBody", "isKinematic", true, [](Component& c) { return static_cast<RigidBody&>(c).isKinematic; }},
      {"RigidBody", "useGravity", false, [](Component& c) { return !static_cast<RigidBody&>(c).useGravity; }},
      {"RigidBody", "freezeRotation", true, [](Component& c) { return static_cast<RigidBody&>(c).freezeRotation; }},
      {"RigidBody", "drag", 0.5, [](Component& c) { return static_cast<RigidBody&>(c).drag == 0.5f; }},
      {"RigidBody", "angularDrag", 1.0, [](Component& c) { return static_cast<RigidBody&>(c).angularDrag == 1.0f; }},
      {"BoxCollider", "size", json::array({1, 2, 3}),
       [](Component& c) { return static_cast<BoxCollider&>(c).size == Vec3{1, 2, 3}; }},
      {"BoxCollider", "isTrigger", true, [](Component& c) { return static_cast<BoxCollider&>(c).isTrigger; }},
      {"BoxCollider", "center", json::array({0, 1, 0}),
       [](Component& c) { return static_cast<BoxCollider&>(c).center == Vec3{0, 1, 0}; }},
      {"SphereCollider", "radius", 2.0, [](Component& c) { return static_cast<SphereCollider&>(c).radius == 2.0f; }},
      {"SphereCollider", "isTrigger", true, [](Component& c) { return static_cast<SphereCollider&>(c).isTrigger; }},
      {"SphereCollider", "center", json::array({0, 0, 4}),
       [](Component& c) { return static_cast<SphereCollider&>(c).center == Vec3{0, 0, 4}; }},
      {"CapsuleCollider", "radius", 0.3, [](Component& c) { return static_cast<CapsuleCollider&>(c).radius == 0.3f; }},
      {"CapsuleCollider", "height", 1.5, [](Component& c) { return static_cast<CapsuleCollider&>(c).height == 1.5f; }},
      {"CapsuleCollider", "direction", 2, [](Component& c) { return static_cast<CapsuleCollider&>(c).direction == Axis::Z; }},
      {"CapsuleCollider", "direction", "x", [](Component& c) { return static_cast<CapsuleCollider&>(c).direction == Axis::X; }},
      {"CapsuleCollider", "isTrigger", true, [](Component& c) { return static_cast<CapsuleCollider&>(c).isTrigger; }},
      {"CapsuleCollider", "center", json::array({1, 0, 0}),
       [](Component& c) { return static_cast<CapsuleCollider&>(c).center == Vec3{1, 0, 0}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.field);
    const TypeInfo* t = r.find(c.type);
    ASSERT_NE(t, nullptr);
    const FieldInfo* f = t->find_field(c.field);
    ASSERT_NE(f, nullptr);
    // A fresh component per case, so a value read for an earlier field cannot satisfy this check.
    // It is created through the registry under the case's type name, which is what makes the
    // static_cast in the check valid.
    auto comp = t->create();
    NoLoad ctx;
    f->read(*comp, c.value, ctx, "/components/0/" + std::string(c.field));
    EXPECT_TRUE(ctx.errors.empty());
    EXPECT_TRUE(c.check(*comp));
  }
}


// A static collider is looked at only when something tells the world it changed: each way a
// game moves one (itself, through a parent or grandparent, a turn or a scale of the parent, a
// new parent, a changed field) must reach the world by the next step, there and back again.
TEST(Physics, AStaticColliderIsFoundWhereverAChangeTakesIt) {
  struct Case {
    const char* name;
    // Takes the gate from x = -10 to overlap the probe at the origin, while back undoes exactly
    // that. Both get the same five objects, and each lambda names only those it uses.
    std::function<void(GameObject& top, GameObject& holder, GameObject& gate, BoxCollider& box, GameObject& other)> there,
        back;
  };
  // The gate (a static trigger) starts at x = -10: top (0,0,0) > holder (-10,0,0) > gate (0,0,0).
  const std::vector<Case> cases = {
      {"moved itself", [](auto&, auto&, GameObject& g, auto&, auto&) { g.set_position({0, 0, 0}); },
       [](auto&, auto&, GameObject& g, auto&, auto&) { g.set_position({-10, 0, 0}); }},
      {"moved by its parent", [](auto&, GameObject& h, auto&, auto&, auto&) { h.set_local_position({0, 0, 0}); },
       [](auto&, GameObject& h, auto&, auto&, auto&) { h.set_local_position({-10, 0, 0}); }},
      {"moved by its grandparent", [](GameObject& t, auto&, auto&, auto&, auto&) { t.set_position({10, 0, 0}); },
       [](GameObject& t, auto&, auto&, auto&, auto&) { t.set_position({0, 0, 0}); }},
      {"turned about its grandparent",
       [](GameObject& t, auto&, auto&, auto&, auto&) {
         t.set_position({-10, 0, 0});
         // The holder is 10 along the top's negative x axis. With the top at -10 and turned by 180
         // degrees, that offset points the other way: -10 + 10 = 0.
         t.set_rotation(Quat::euler({0, 180, 0}));
       },
       [](GameObject& t, auto&, auto&, auto&, auto&) {
         t.set_position({0, 0, 0});
         t.set_rotation(Quat{});
       }},
      {"pulled in by its parent's scale", [](GameObject& t, auto&, auto&, auto&, auto&) { t.set_local_scale({0.01f, 1, 1}); },
       [](GameObject& t, auto&, auto&, auto&, auto&) { t.set_local_scale({1, 1, 1}); }},
      {"given a new parent", [](auto&, auto&, GameObject& g, auto&, GameObject& o) { g.set_parent(&o, false); },
       [](auto&, GameObject& h, GameObject& g, auto&, auto&) { g.set_parent(&h, false); }},
      {"its center changed",
       [](auto&, auto&, auto&, BoxCollider& b, auto&) {
         b.center = {10, 0, 0};
         // A write to the field alone tells the world nothing about a static collider; this call
         // does.
         b.changed();
       },
       [](auto&, auto&, auto&, BoxCollider& b, auto&) {
         b.center = {0, 0, 0};
         b.changed();
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new scene for each case, so the log starts empty and no earlier move carries over.
    PhysicsScene s;
    GameObject* top = s.object("Top");
    GameObject* holder = s.object("Holder", {-10, 0, 0}, top);
    // Given in world space, the same place as the holder, so its local position is zero. That is
    // why moving only the holder to local zero brings the gate to the origin.
    GameObject* gate = s.object("Gate", {-10, 0, 0}, holder);
    BoxCollider* box = s.box(gate, {1, 1, 1}, true);
    // Stays at the origin. The gate is handed to it with its local position of zero kept, so it
    // jumps from -10 to 0.
    GameObject* other = s.object("Other");
    GameObject* probe = s.object("Probe");
    s.box(probe, {0.5f, 0.5f, 0.5f});
    // Without gravity the probe stays at the origin, so only the gate's movement can begin or end
    // the overlap.
    s.body(probe)->useGravity = false;
    auto* rec = s.add<Recorder>(probe);
    s.go_live();
    // Lets the world take in the gate at its starting place first, so that finding it later
    // depends on the change being noticed and not on its first registration.
    s.step(3);
    ASSERT_TRUE(rec->log.empty());
    k.there(*top, *holder, *gate, *box, *other);
    // One step only: a change noticed a step late fails.
    s.step();
    EXPECT_EQ(rec->log, std::vector<std::string>{"trigger_enter Gate"});
    k.back(*top, *holder, *gate, *box, *other);
    s.step();
    // The log is cumulative, so this also shows that the enter was not reported twice and that the
    // exit came right after the move back.
    EXPECT_EQ(rec->log, (std::vector<std::string>{"trigger_enter Gate", "trigger_exit Gate"}));
  }
}

}  // namespace
}  // namespace eng::test
