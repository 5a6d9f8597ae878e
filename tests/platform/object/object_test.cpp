// The object model: transforms in a hierarchy, shown state and its hooks, finding things,
// handles that outlive their objects, template copies and objects kept across loads.
#include <gtest/gtest.h>

#include "platform/scene/engine.h"
#include "support/test_game.h"

namespace {

using eng::Quat;
using eng::Vec3;

// Writes two scene files and a template into fixture assets, loads the first into a test game,
// then drives that game frame by frame to check poses, hooks, lookups, handles, copies and loads.
// The hook component appends label:hook to one log reached through a static pointer, which the
// fixture sets before loading, since objects call their first hooks during the load. Tests clear
// the log between steps, so a comparison covers just what happened since. The rotation and sine
// tests work on numbers alone and need nothing from the scene.
void expect_near(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class Hooks : public eng::Component {
 public:
  // Static because components named in a scene file are built by the engine, which leaves no place
  // to hand them a log.
  static inline std::vector<std::string>* log = nullptr;
  std::string label;
  void on_created() override { log->push_back(label + ":created"); }
  void on_enabled() override { log->push_back(label + ":enabled"); }
  void on_disabled() override { log->push_back(label + ":disabled"); }
  void on_first_frame() override { log->push_back(label + ":first"); }
  void on_frame() override { log->push_back(label + ":frame"); }
  void on_after_frame() override { log->push_back(label + ":after"); }
};

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Hooks::log = &log;
    // Root's offset, turn and scale all differ from identity, so a step left out when composing
    // poses shows in the numbers. Inner has no active flag of its own here: it is hidden only
    // through its parent.
    assets.write("scenes/01-a.json", R"({"objects":[
      {"name":"Root","position":[1,2,3],"rotation":[0,90,0],"scale":[2,2,2],"tag":"T","children":[
        {"name":"Child","position":[1,0,0],"tag":"T","components":[{"type":"Hooks","label":"child"}]}]},
      {"name":"Hidden","active":false,"tag":"T","components":[{"type":"Hooks","label":"hidden"}],
       "children":[{"name":"Inner","components":[{"type":"Hooks","label":"inner"}]}]},
      {"name":"Kept","keep":true,"components":[{"type":"Hooks","label":"kept"}]}
    ]})");
    assets.write("scenes/02-b.json", R"({"objects":[{"name":"B","components":[{"type":"Hooks","label":"b"}]}]})");
    assets.write("templates/thing.json",
                 R"({"name":"Thing","components":[{"type":"Hooks","label":"thing"}],"children":[{"name":"Part"}]})");
    game = std::make_unique<test::TestGame>(assets.root());
    // The type must be registered before the load, because scene 1 names it. The label is filled
    // in before on_created runs, as the first log entries already carry it.
    game->engine().registry().add<Hooks>("Hooks").field("label", &Hooks::label);
    game->load(1);
  }
  // Declared before the game and so destroyed after it: a hook that runs while the game is torn
  // down still has a vector to write to.
  std::vector<std::string> log;
  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
};

TEST_F(ObjectTest, WorldPoseComposesThroughParents) {
  eng::GameObject* child = game->find("Root/Child");
  ASSERT_TRUE(child);
  // Parent turned 90° about y and scaled by 2: local +x lands on world −z, twice as far.
  expect_near(child->position(), {1, 2, 1});
  expect_near(child->lossy_scale(), {2, 2, 2});
  child->set_position({5, 5, 5});
  expect_near(child->position(), {5, 5, 5});
  // Worked by hand: (5,5,5) less Root's (1,2,3) is (4,3,2), turned back by 90° about y it is
  // (-2,3,4), and halved for the scale (-1,1.5,2).
  expect_near(child->local_position(), game->find("Root")->inverse_transform_point({5, 5, 5}));
  // Reparenting to the root keeps the world pose.
  child->set_parent(nullptr);
  expect_near(child->position(), {5, 5, 5});
  expect_near(child->local_position(), {5, 5, 5});
}

TEST_F(ObjectTest, WorldPoseFollowsEveryMoveAfterItWasRead) {
  eng::GameObject* root = game->find("Root");
  eng::GameObject* child = game->find("Root/Child");
  eng::GameObject* leaf = game->scene().create_object("Leaf", child);
  leaf->set_local_position({0, 1, 0});
  // The leaf sits at (1,1,0) in Root's space; doubled that is (2,2,0), turned (0,2,-2), and moved
  // by (1,2,3) it gives (1,4,1).
  expect_near(leaf->position(), {1, 4, 1});  // read once: the pose is now worked out
  // The parent moves, turns and grows: both levels below follow.
  root->set_local_position({0, 0, 0});
  expect_near(leaf->position(), {0, 2, -2});
  root->set_local_euler({0, 0, 0});
  expect_near(child->position(), {2, 0, 0});
  root->set_local_scale({1, 1, 1});
  expect_near(leaf->position(), {1, 1, 0});
  expect_near(leaf->lossy_scale(), {1, 1, 1});
  // A move of the middle object after its world pose was read.
  (void)child->position();
  child->set_local_position({0, 0, 5});
  expect_near(leaf->position(), {0, 1, 5});
  // Reparented under another object, without keeping the world pose.
  eng::GameObject* other = game->scene().create_object("Other");
  other->set_local_position({10, 0, 0});
  // The local (0,1,0) is kept and now counts from (10,0,0), so the leaf jumps to (10,1,0).
  leaf->set_parent(other, false);
  expect_near(leaf->position(), {10, 1, 0});
  other->set_local_euler({0, 90, 0});
  // A point on the y axis does not move when its parent turns about y; the next position lies off
  // that axis, so there the turn shows.
  expect_near(leaf->position(), {10, 1, 0});
  leaf->set_local_position({1, 0, 0});
  expect_near(leaf->position(), {10, 0, -1});
}

TEST_F(ObjectTest, EulerTurnsAboutZThenXThenY) {
  struct Case { Vec3 deg; };
  for (Case c : {Case{{10, 20, 30}}, Case{{0, 270, 0}}, Case{{-45, 0, 350}}, Case{{300, 120, 15}}, Case{{90, 90, 90}}}) {
    // The rightmost factor acts first on a vector, so this product turns about z, then x, then y.
    Quat composed = Quat::axis_angle({0, 1, 0}, c.deg.y) * Quat::axis_angle({1, 0, 0}, c.deg.x) *
                    Quat::axis_angle({0, 0, 1}, c.deg.z);
    Quat q = Quat::euler(c.deg);
    // Comparing components is stricter than comparing rotations: q and -q turn alike, but a
    // flipped sign fails here.
    for (auto [got, want] : {std::pair{q.x, composed.x}, {q.y, composed.y}, {q.z, composed.z}, {q.w, composed.w}})
      EXPECT_NEAR(got, want, 1e-5f) << c.deg.x << "," << c.deg.y << "," << c.deg.z;
  }
}

TEST(SinCos, MatchesTheLibraryAcrossTurnsBothWays) {
  float worst = 0;
  // Every quadrant, both signs, around the quarter-turn seams and far out.
  for (float x = -400.0f; x <= 400.0f; x += 0.0137f) {
    float s = 0, c = 0;
    eng::sin_cos(x, s, c);
    worst = std::max({worst, std::fabs(s - static_cast<float>(std::sin(static_cast<double>(x)))),
                      std::fabs(c - static_cast<float>(std::cos(static_cast<double>(x))))});
  }
  EXPECT_LT(worst, 2e-6f);
  // Near 1e9 neighbouring floats are 64 radians apart, over ten full turns, so the result is only
  // meaningful for the exact value x holds.
  for (float x : {0.0f, -0.0f, eng::kPi / 4, eng::kPi / 2, -eng::kPi, 3 * eng::kPi / 2, 9999.0f, 2e4f, 1e9f}) {
    float s = 0, c = 0;
    eng::sin_cos(x, s, c);
    EXPECT_NEAR(s, std::sin(static_cast<double>(x)), 2e-5) << x;
    EXPECT_NEAR(c, std::cos(static_cast<double>(x)), 2e-5) << x;
  }
}

TEST_F(ObjectTest, LookAtTurnsAboutTheVerticalOnlyWhenTheTargetIsLevel) {
  eng::GameObject* r = game->find("Root");
  r->set_parent(nullptr);
  r->look_at(r->position() + Vec3{3, 0, 0});
  expect_near(r->forward(), {1, 0, 0});
  expect_near(r->up(), {0, 1, 0});
  expect_near(r->euler(), {0, 90, 0}, 1e-3f);
  // A second quarter turn about its own vertical makes 180° in all, so forward goes from +x to -z.
  r->rotate_self({0, 90, 0});
  expect_near(r->forward(), {0, 0, -1});
}

TEST_F(ObjectTest, EulerAnglesRoundTrip) {
  struct Case { Vec3 deg; };
  for (Case c : {Case{{10, 20, 30}}, Case{{0, 270, 0}}, Case{{45, 0, 350}}, Case{{300, 120, 15}}}) {
    Quat q = Quat::euler(c.deg);
    // The rotations are compared, not the angles, since different triples can name the same turn:
    // 300° about x is also -60°.
    Quat back = Quat::euler(q.to_euler());
    EXPECT_LT(eng::angle_between(q, back), 0.1f) << c.deg.x << "," << c.deg.y << "," << c.deg.z;
  }
}

TEST_F(ObjectTest, HooksRunInFileOrderAndOnlyForShownObjects) {
  // Loading alone gives created and enabled, object by object; first and frame hooks wait for a
  // frame.
  EXPECT_EQ(log, (std::vector<std::string>{"child:created", "child:enabled", "kept:created", "kept:enabled"}));
  log.clear();
  game->frame();
  // Each phase runs through all shown components before the next phase starts, so a frame hook can
  // count on every first hook having run.
  EXPECT_EQ(log, (std::vector<std::string>{"child:first", "kept:first", "child:frame", "kept:frame", "child:after",
                                           "kept:after"}));
  log.clear();
  // Showing the parent shows Inner too, and both get their created hook only now, inside this
  // call.
  game->find("Hidden")->set_active(true);
  EXPECT_EQ(log, (std::vector<std::string>{"hidden:created", "hidden:enabled", "inner:created", "inner:enabled"}));
  log.clear();
  game->find("Hidden")->set_active(false);
  EXPECT_EQ(log, (std::vector<std::string>{"hidden:disabled", "inner:disabled"}));
  // The trace records the own flag only, not the children's shown state.
  auto act = game->events_of("active");
  // Two calls that each change two shown states still give two records, not four.
  ASSERT_EQ(act.size(), 2u);
  EXPECT_EQ(act[0]["path"], "Hidden");
}

// A type with one repeating hook only, and one that adds a component from its frame hook.
class StepOnly : public eng::Component {
 public:
  static inline std::vector<std::string>* log = nullptr;
  void on_physics_step() override { log->push_back("step"); }
};
class Spawner : public eng::Component {
 public:
  bool spawned = false;
  void on_frame() override {
    if (spawned) return;
    spawned = true;
    auto h = std::make_unique<Hooks>();
    // The label must be set before the component is added, because adding it runs the created hook
    // at once and that logs the label.
    h->label = "late";
    object().add_component(std::move(h));
  }
};

TEST_F(ObjectTest, RepeatingHooksReachTheComponentsThatHaveThem) {
  StepOnly::log = &log;
  game->engine().registry().add<StepOnly>("StepOnly");
  game->engine().registry().add<Spawner>("Spawner");
  game->frame();
  eng::GameObject* o = game->scene().create_object("Stepper");
  o->add_component(std::make_unique<StepOnly>());
  o->add_component(std::make_unique<Spawner>());
  log.clear();
  game->frame();  // 1/60 s: no physics step yet
  // The component added by a frame hook is created at once and has its first frame next frame.
  EXPECT_EQ(log, (std::vector<std::string>{"child:frame", "kept:frame", "late:created", "late:enabled", "child:after",
                                           "kept:after"}));
  log.clear();
  game->frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "step"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "late:first"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "late:frame"), 1);
  // Hidden, then destroyed: no hook reaches it any more.
  o->set_active(false);
  log.clear();
  // Several frames, because a single one can pass without a physics step, as the first one above
  // did, and a count of zero would then prove nothing.
  for (int i = 0; i < 3; ++i) game->frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "step"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "late:frame"), 0);
  o->set_active(true);
  game->scene().destroy(o);
  log.clear();
  for (int i = 0; i < 3; ++i) game->frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "step"), 0);
  // Shows that the frames really ran, so the zero counts above mean something.
  EXPECT_EQ(std::count(log.begin(), log.end(), "child:frame"), 3);
}

TEST_F(ObjectTest, AHiddenObjectHasItsFirstFrameWhenShown) {
  game->frame();
  game->frame();
  log.clear();
  game->find("Hidden")->set_active(true);
  game->frame();
  // Child and Kept used up their first hooks in the two earlier frames. The newly shown objects
  // take their place in file order, between those two, and not at the end.
  EXPECT_EQ(log, (std::vector<std::string>{"hidden:created", "hidden:enabled", "inner:created", "inner:enabled",
                                           "hidden:first", "inner:first", "child:frame", "hidden:frame", "inner:frame",
                                           "kept:frame", "child:after", "hidden:after", "inner:after", "kept:after"}));
}

TEST_F(ObjectTest, FindByTagSeesOnlyShownObjects) {
  EXPECT_EQ(game->scene().find_all_with_tag("T").size(), 2u);
  game->find("Hidden")->set_active(true);
  EXPECT_EQ(game->scene().find_all_with_tag("T").size(), 3u);
  // Hiding Root hides Child as well, which leaves Hidden as the only shown object with the tag.
  game->find("Root")->set_active(false);
  EXPECT_EQ(game->scene().find_with_tag("T")->name(), "Hidden");
}

TEST_F(ObjectTest, ComponentsAreFoundInChildrenAndParents) {
  eng::GameObject* root = game->find("Root");
  EXPECT_FALSE(root->get_component<Hooks>());
  ASSERT_TRUE(root->get_component_in_children<Hooks>());
  EXPECT_EQ(root->get_component_in_children<Hooks>()->label, "child");
  // The search upwards starts at the object itself, so Inner finds its own component before its
  // parent's.
  EXPECT_EQ(game->find("Hidden/Inner")->get_component_in_parent<Hooks>()->label, "inner");
  // Hidden has the component itself, yet even the starting object is passed over while it is not
  // shown.
  EXPECT_FALSE(game->find("Hidden")->get_component_in_children<Hooks>()) << "hidden objects are skipped";
  EXPECT_TRUE(game->find("Hidden")->get_component_in_children<Hooks>(true));
}

TEST_F(ObjectTest, HandlesReadNullOnceTheObjectIsDestroyed) {
  game->frame();
  eng::ObjectRef root = game->find("Root")->ref();
  eng::Ref<Hooks> child = game->find("Root/Child")->get_ref<Hooks>();
  game->scene().destroy(root.get());
  EXPECT_TRUE(root) << "destruction waits for the end of the frame";
  // The object drops out of tag searches as soon as it is destroyed, while its handle still reads
  // true. The search may find nothing, hence the null check before name().
  EXPECT_FALSE(game->scene().find_with_tag("T") && game->scene().find_with_tag("T")->name() == "Root");
  game->frame();
  EXPECT_FALSE(root);
  // Destroying Root takes its children along, so a handle to a component on Child goes null too.
  EXPECT_FALSE(child);
  EXPECT_EQ(root.get(), nullptr);
  EXPECT_FALSE(game->find("Root"));
}

TEST_F(ObjectTest, TemplateCopiesRunTheirHooksAtOnceUnderTheirParent) {
  game->frame();
  log.clear();
  eng::TemplateRef t = [&] {
    eng::LoadError err;
    return game->engine().assets().find_template("thing", err);
  }();
  ASSERT_TRUE(t);
  eng::GameObject* parent = game->find("Root");
  eng::ObjectRef a = game->scene().instantiate(t, parent);
  eng::ObjectRef b = game->scene().instantiate(t);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->parent(), parent);
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_TRUE(a->find_child("Part"));
  // Both copies ran these hooks inside instantiate, with no frame in between; Part has no
  // component and logs nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"thing:created", "thing:enabled", "thing:created", "thing:enabled"}));
  log.clear();
  game->frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "thing:first"), 2);
}

TEST_F(ObjectTest, KeptObjectsMoveIntoTheNextSceneWithTheirState) {
  game->frame();
  eng::ObjectRef kept = game->find("Kept")->ref();
  eng::ObjectRef root = game->find("Root")->ref();
  game->load(2);
  EXPECT_TRUE(kept);
  // Unlike destroy, a load clears the handles of objects left behind without waiting for another
  // frame.
  EXPECT_FALSE(root);
  EXPECT_EQ(&kept->scene(), game->engine().scene());
  log.clear();
  game->frame();
  // The kept object had its first frame already; it comes first in creation order.
  EXPECT_EQ(log, (std::vector<std::string>{"b:first", "kept:frame", "b:frame", "kept:after", "b:after"}));
}

}  // namespace
