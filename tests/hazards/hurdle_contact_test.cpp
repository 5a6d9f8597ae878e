// A moving hurdle knocks the runner down on the physics step its pose first touches the
// standing runner: slides, swings and spins, fast and slow, met early, midway and late in
// their motion, and again after a restart. The step is worked out here from the poses each
// step hands to physics, with a shape test of its own; before the hit nothing may shove the
// runner.
#include <gtest/gtest.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/keys.h"
#include "hazards/hazard_course.h"

namespace {

using eng::Quat;
using eng::Vec3;

// The runner's capsule (runner template) and the hurdle's one box, as the step sees them.
struct StepRecord {
  int step = 0;
  bool runner_up = false;  // the runner is shown and not yet hit
  Vec3 runner_pos;
  Vec3 hurdle_pos;
  Quat hurdle_rot;
};

// Notes the poses every physics step starts from (the hooks run right before the world step).
struct StepWatch : eng::Component {
  eng::ObjectRef runner, hurdle;
  Player* player = nullptr;
  std::vector<StepRecord> steps;
  void on_physics_step() override {
    StepRecord r;
    r.step = static_cast<int>(steps.size());
    eng::GameObject* rn = runner.get();
    eng::GameObject* h = hurdle.get();
    r.runner_up = rn && rn->active_in_hierarchy() && !player->playerAttacked;
    if (rn) r.runner_pos = rn->position();
    if (h) {
      r.hurdle_pos = h->position();
      r.hurdle_rot = h->rotation();
    }
    steps.push_back(r);
  }
};

// Signed distance between the runner's capsule and the hurdle's box (negative: overlapping),
// by Bullet's shape test on two free objects: no world, no bodies, no game code.
class ShapeProbe {
 public:
  ShapeProbe(Vec3 box_size, Vec3 box_center)
      : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &config_),
        box_(btVector3(box_size.x / 2, box_size.y / 2, box_size.z / 2)), capsule_(0.3f, 1.2f),
        center_(box_center.x, box_center.y, box_center.z) {
    box_obj_.setCollisionShape(&box_);
    cap_obj_.setCollisionShape(&capsule_);
  }
  float distance(const StepRecord& r) {
    const Quat& q = r.hurdle_rot;
    btTransform h(btQuaternion(q.x, q.y, q.z, q.w), btVector3(r.hurdle_pos.x, r.hurdle_pos.y, r.hurdle_pos.z));
    box_obj_.setWorldTransform(btTransform(h.getBasis(), h(center_)));
    cap_obj_.setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(r.runner_pos.x, r.runner_pos.y + 0.9f, r.runner_pos.z)));
    struct Nearest : btCollisionWorld::ContactResultCallback {
      float d = std::numeric_limits<float>::infinity();
      btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                               const btCollisionObjectWrapper*, int, int) override {
        d = std::min(d, static_cast<float>(cp.getDistance()));
        return 0;
      }
    } cb;
    cb.m_closestDistanceThreshold = 0.05f;
    world_.contactPairTest(&box_obj_, &cap_obj_, cb);
    return cb.d;
  }

 private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld world_;
  btBoxShape box_;
  btCapsuleShape capsule_;
  btVector3 center_;
  btCollisionObject box_obj_, cap_obj_;
};

struct Case {
  std::string name;
  std::string fields;  // the Animation1 fields
  Vec3 pos, euler;     // the hurdle's starting pose
  Vec3 size, center;   // its box collider
  bool trigger = false;
};

std::string str(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
std::string vec(Vec3 v) { return "[" + str(v.x) + "," + str(v.y) + "," + str(v.z) + "]"; }

// Arms about a pivot at distance r from the runner, the runner at angle phi (degrees) from the
// arm's resting direction in the plane of the turn: met early, midway or late in the turn.
std::vector<Case> cases() {
  std::vector<Case> out;
  const float d2r = eng::kPi / 180.0f;
  // Horizontal sweeps about y (arm along local +x at waist height).
  for (float secs : {4.0f, 1.2f})
    for (float r : {1.4f, 3.0f})
      for (float phi : {35.0f, 80.0f, 135.0f}) {
        Case k;
        k.name = "h2 sweep " + str(secs) + " s, r " + str(r) + ", at " + str(phi) + " deg";
        k.fields = R"("hurdleType":"h2","coardinate":"y","rotateToAngle":150,"rotTime":)" + str(secs);
        k.pos = {-r * std::cos(phi * d2r), 0, r * std::sin(phi * d2r)};
        k.size = {3.6f, 0.4f, 0.4f};
        k.center = {1.8f, 1.0f, 0};
        out.push_back(k);
      }
  // Pendulums about z from -50 to 50 degrees, met on the way down, at the bottom, on the way up.
  for (float secs : {2.0f, 0.8f})
    for (float px : {1.3f, 0.0f, -1.3f}) {
      Case k;
      k.name = "h4 pendulum " + str(secs) + " s, pivot x " + str(px);
      k.fields = R"("hurdleType":"h4","coardinate":"z","timeOPend":)" + str(secs) + R"(,"movCallAfter":0.3)";
      k.pos = {px, 3.4f, 0};
      k.euler = {0, 0, -50};
      k.size = {0.5f, 3.0f, 0.6f};
      k.center = {0, -1.5f, 0};
      out.push_back(k);
    }
  // A gate swinging about x into the runner.
  for (float secs : {2.0f, 0.6f}) {
    Case k;
    k.name = "h8 gate " + str(secs) + " s";
    k.fields = R"("hurdleType":"h8","coardinate":"x","rotateToAngle":80,"rotTime":)" + str(secs) +
               R"(,"delay":0.2,"movCallAfter":0.2)";
    k.pos = {0, 0.1f, 1.6f};
    k.size = {1.2f, 0.4f, 3.0f};
    k.center = {0, 0.2f, -1.0f};
    k.euler = {-60, 0, 0};
    out.push_back(k);
  }
  // Slides through the runner, and slides that stop just inside it.
  for (float secs : {2.0f, 0.5f})
    for (float goal : {1.0f, -0.15f}) {
      Case k;
      k.name = "h1 slide " + str(secs) + " s to x " + str(goal);
      k.fields = R"("hurdleType":"h1","coardinate":"x","moveToZ":)" + str(goal) + R"(,"moveSpeed":)" + str(secs) +
                 R"(,"delay":0.1,"movCallAfter":0.2)";
      k.pos = {-3, 0, 0};
      k.size = {0.4f, 1.2f, 1.0f};
      k.center = {0, 0.6f, 0};
      out.push_back(k);
    }
  // Spins: a sweeping arm (y), a windmill blade (x), a wheel's spoke (z), slow and fast.
  for (float speed : {50.0f, 300.0f}) {
    Case y;
    y.name = "h3 spin y " + str(speed) + " deg/s";
    y.fields = R"("hurdleType":"h3","roSpeed":)" + str(speed);
    y.pos = {2.0f, 0, 0};
    y.euler = {0, 60, 0};
    y.size = {0.3f, 0.3f, 3.6f};
    y.center = {0, 0.45f, -1.9f};
    out.push_back(y);
    Case x;
    x.name = "h7 spin x " + str(speed) + " deg/s";
    x.fields = R"("hurdleType":"h7","roSpeed":)" + str(speed);
    x.pos = {0, 1.0f, 1.8f};
    x.size = {0.4f, 3.0f, 0.4f};
    x.center = {0, 1.5f, 0};
    out.push_back(x);
    Case z;
    z.name = "h5 spin z " + str(speed) + " deg/s";
    z.fields = R"("hurdleType":"h5","roSpeed":)" + str(speed);
    z.pos = {1.8f, 1.0f, 0};
    z.euler = {0, 0, 0};
    z.size = {0.4f, 3.0f, 0.4f};
    z.center = {0, 1.5f, 0};
    out.push_back(z);
  }
  {
    Case k;
    k.name = "h6 slow turn";
    k.fields = R"("hurdleType":"h6")";
    k.pos = {0, 0, 2.0f};
    k.size = {3.0f, 0.4f, 0.4f};
    k.center = {1.5f, 1.0f, 0};
    out.push_back(k);
  }
  {
    Case k;
    k.name = "still hurdle already overlapping";
    k.fields = R"("hurdleType":"none")";
    k.pos = {0.3f, 0, 0};
    k.size = {0.5f, 1.0f, 0.5f};
    k.center = {0, 0.5f, 0};
    out.push_back(k);
  }
  // The same sweeps on trigger colliders.
  for (float secs : {4.0f, 1.2f}) {
    Case k;
    k.name = "h2 trigger sweep " + str(secs) + " s";
    k.fields = R"("hurdleType":"h2","coardinate":"y","rotateToAngle":150,"rotTime":)" + str(secs);
    k.pos = {-2.2f * std::cos(80 * d2r), 0, 2.2f * std::sin(80 * d2r)};
    k.size = {3.6f, 0.4f, 0.4f};
    k.center = {1.8f, 1.0f, 0};
    k.trigger = true;
    out.push_back(k);
  }
  return out;
}

// The first step from `from` on whose poses the hurdle touches the standing runner, and how
// deep it is in then.
struct Touch {
  int step = -1;
  float depth = 0;
};
Touch first_touch(ShapeProbe& probe, const std::vector<StepRecord>& steps, size_t from) {
  for (size_t i = from; i < steps.size(); ++i) {
    if (!steps[i].runner_up) continue;
    float d = probe.distance(steps[i]);
    if (d <= 0.001f) return {steps[i].step, d};
  }
  return {};
}

// The step whose contact reports took the runner down: the first step that starts with it down.
int hit_step(const std::vector<StepRecord>& steps, size_t from) {
  for (size_t i = std::max<size_t>(from, 1); i < steps.size(); ++i)
    if (steps[i - 1].runner_up && !steps[i].runner_up) return steps[i - 1].step;
  return -1;
}

TEST(HurdleContacts, AMovingHurdleHitsOnTheStepItFirstTouchesTheRunner) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.name);
    std::string hurdle = R"({"name":"H","position":)" + vec(k.pos) + R"(,"rotation":)" + vec(k.euler) +
                         R"(,"components":[{"type":"RigidBody","isKinematic":true,"useGravity":false},
          {"type":"BoxCollider","isTrigger":)" + (k.trigger ? "true" : "false") +
                         R"(,"size":)" + vec(k.size) + R"(,"center":)" + vec(k.center) +
                         R"(},{"type":"Animation1",)" + k.fields + "}]}";
    hazards_test::Course c(hurdle, "");
    ASSERT_TRUE(c.runner);
    eng::GameObject* w = c.game->scene().create_object("Watch");
    auto* watch = static_cast<StepWatch*>(w->add_component(std::make_unique<StepWatch>()));
    watch->runner = c.runner->ref();
    watch->hurdle = c.find("Hurdles/H")->ref();
    watch->player = c.player;
    Vec3 stand = c.runner->position();
    ShapeProbe probe(k.size, k.center);

    // Two passes: the first hit, and the first after the restart five seconds later.
    size_t from = 0;
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first pass" : "after the restart");
      const double t0 = c.game->now();
      int hit = -1;
      while (c.game->now() < t0 + 12) {
        c.game->frame();
        hit = hit_step(watch->steps, from);
        if (hit >= 0) break;
      }
      Touch want = first_touch(probe, watch->steps, from);
      ASSERT_GE(want.step, 0) << "the case must bring the hurdle onto the runner (hit at step " << hit << ")";
      ASSERT_GE(hit, 0) << "touched at step " << want.step << " but never hit";
      // A pose grazing the runner within a thousandth may be found a step later.
      if (want.depth > -0.003f) {
        EXPECT_GE(hit, want.step);
        EXPECT_LE(hit, want.step + 1);
      } else {
        EXPECT_EQ(hit, want.step) << "first touched " << -want.depth << " deep";
      }
      // Nothing pushed the standing runner before the hit.
      const StepRecord& at = watch->steps[static_cast<size_t>(hit)];
      EXPECT_NEAR(at.runner_pos.x, stand.x, 2e-3);
      EXPECT_NEAR(at.runner_pos.z, stand.z, 2e-3);
      // On to the restart: the runner stands again over the waypoint (where along z the hit
      // left it).
      while (!c.runner->active_self() || c.player->playerAttacked) c.game->frame();
      for (int i = 0; i < 30 && std::fabs(c.runner->position().y - stand.y) > 1e-3f; ++i) c.game->frame();
      from = watch->steps.size();
      stand = c.runner->position();
    }
  }
}

}  // namespace

namespace {

// The first course: a runner that stops inside the sweeping arm's circle (near x 18.5) is
// knocked down by the arm's next pass, not pushed along the runway with no hit.
TEST(HurdleContacts, OnTheFirstCourseTheSweeperKnocksDownARunnerStoppedInItsCircle) {
  test::TestGame game;
  game.prefs().set_int(keys::FirstTime, 1);
  game.load(1);
  auto* ui = game.component<UIManager>();
  ASSERT_TRUE(ui);
  const int lives = ui->lives;
  eng::GameObject* runner = nullptr;
  eng::Vec3 stopped{};
  bool stop_done = false;
  // The scripted solution's first presses: leap off the first platform, hop the sliding bar,
  // run again once landed; then the runner stops where the arm sweeps.
  while (game.now() < 30 && ui->lives == lives) {
    const double t = game.now();
    auto* m = PlayerMover::Instance();
    if (m && std::fabs(t - 4.2) < 1e-6) m->Button_Down();
    if (m && std::fabs(t - 6.1) < 1e-6) m->Jump_Btn();
    if (m && std::fabs(t - 7.0) < 1e-6) m->Button_Down();
    if (!runner) runner = game.scene().find_with_tag("Player");
    if (m && runner && !stop_done && runner->position().x >= 18.5f) {
      m->movePlayer = false;
      stop_done = true;
      stopped = runner->position();
    }
    game.frame();
    if (stop_done && runner->active_self()) {
      // Until the hit, nothing moves the runner along the ground.
      EXPECT_NEAR(runner->position().x, stopped.x, 2e-3f) << "at " << game.now();
      EXPECT_NEAR(runner->position().z, stopped.z, 2e-3f) << "at " << game.now();
    }
  }
  ASSERT_TRUE(stop_done) << "the runner never reached x 18.5";
  EXPECT_EQ(ui->lives, lives - 1) << "the arm's pass takes a life";
  EXPECT_LT(game.now(), 30);
}

}  // namespace
