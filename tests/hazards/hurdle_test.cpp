// The animated hurdles: every motion checked on world position and angles at chosen times,
// the rewind of a restart, and the hit a contact counts (once, whatever the run's state).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "hazards/hazard_course.h"

namespace {

using eng::Quat;
using eng::Vec3;

// Half a cosine wave as an ease: 0 stays 0, 0.5 stays 0.5 and 1 stays 1, but the speed is zero at
// both ends. A quarter of the way in time is only (1 - cos 45°) / 2 = 0.146 of the way in
// distance.
float sine(float p) { return (1.0f - std::cos(eng::kPi * p)) / 2.0f; }

// The eased ping-pong progress `local` seconds into a loop of passes of `dur` seconds.
float ping_pong(double local, double dur) {
  // Callers subtract a motion's wait from the time, so a negative value means it has not begun.
  // Without this return, -0.5 in a pass of 2 would floor to leg -1 and give a progress above 0.
  if (local <= 0) return 0;
  double passes = local / dur;
  double leg = std::floor(passes);
  double frac = passes - leg;
  // Even legs go out and odd legs come back. With local 2.5 and dur 2, passes is 1.25, so leg is 1
  // and frac 0.25; the way back has 0.75 left, which eases to 0.854.
  return sine(static_cast<float>(static_cast<int>(leg) % 2 == 0 ? frac : 1 - frac));
}

// Angle in degrees, 0 to 180, of the single turn that takes b to a. The fabs makes q and -q, which
// are the same rotation, compare as equal, and atan2 stays accurate for the tiny angles the tests
// look for, where an arc cosine of w would lose them to rounding.
float turn_between(const Quat& a, const Quat& b) {
  Quat r = a * b.conjugate();
  return 2.0f * std::atan2(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::fabs(r.w)) * eng::kRad2Deg;
}

struct Pose {
  Vec3 pos;
  Quat rot;
};

// One row of the table: what goes into the scene and, worked out independently of the game, where
// it must be. `at` receives only the starting position, so each curve repeats the angles of
// `euler` itself; change both together.
struct Motion {
  const char* name;
  // Pasted as it stands behind a comma inside a JSON object, so it must have no comma of its own
  // at either end.
  const char* fields;  // the Animation1 entry's fields after its type
  Vec3 euler;          // the starting world angles
  std::function<Pose(double t, const Vec3& start)> at;
};

Quat E(float x, float y, float z) { return Quat::euler({x, y, z}); }

// A row's index also sets the hurdle's place, z = 8 + 6 * index, and the restart test names rows
// by index (h9 is 8). Inserting or reordering rows therefore means changing that test too.
const std::vector<Motion>& motions() {
  // The time subtracted in a curve is the wait before the motion: delay plus movCallAfter for h1
  // (0.5 + 1) and h8 (1 + 0.5), movCallAfter alone for h4 and h9, and 0.7 for h2, whose entry sets
  // no such field. For h1 at t = 2.5, one second into a pass of 2 is half way, so x is 2.
  static const std::vector<Motion> m = {
      {"h1", R"("hurdleType":"h1","coardinate":"x","moveToZ":4,"moveSpeed":2,"delay":0.5,"movCallAfter":1)",
       {},
       [](double t, const Vec3& s) { return Pose{{4 * ping_pong(t - 1.5, 2), s.y, s.z}, {}}; }},
      {"h2", R"("hurdleType":"h2","coardinate":"y","rotateToAngle":170,"rotTime":6)",
       {},
       [](double t, const Vec3& s) { return Pose{s, E(0, 170 * ping_pong(t - 0.7, 6), 0)}; }},
      {"h3", R"("hurdleType":"h3","roSpeed":40)",
       {0, 30, 0},
       [](double t, const Vec3& s) { return Pose{s, E(0, 30 - 40 * static_cast<float>(t), 0)}; }},
      {"h4", R"("hurdleType":"h4","coardinate":"z","timeOPend":2,"movCallAfter":1)",
       {0, 0, -50},
       [](double t, const Vec3& s) { return Pose{s, E(0, 0, -50 + 100 * ping_pong(t - 1, 2))}; }},
      {"h5", R"("hurdleType":"h5","roSpeed":25)",
       {20, 0, 0},
       [](double t, const Vec3& s) { return Pose{s, E(20, 0, -25 * static_cast<float>(t))}; }},
      {"h6", R"("hurdleType":"h6","roSpeed":50)",
       {0, 0, 30},
       [](double t, const Vec3& s) {
         // The turn is multiplied on the right, so it goes about the hurdle's own tilted y axis,
         // not the world's. The expected rate is 20 degrees per second although the entry says
         // roSpeed 50: h6 must not follow that field.
         return Pose{s, E(0, 0, 30) * Quat::axis_angle({0, 1, 0}, 20 * static_cast<float>(t))};
       }},
      {"h7", R"("hurdleType":"h7","roSpeed":30)",
       {0, 45, 0},
       [](double t, const Vec3& s) {
         // Again a turn about the hurdle's own axis, here x after the 45 degree yaw, but at the
         // rate roSpeed gives: 90 degrees after 3 seconds.
         return Pose{s, E(0, 45, 0) * Quat::axis_angle({1, 0, 0}, 30 * static_cast<float>(t))};
       }},
      {"h8", R"("hurdleType":"h8","coardinate":"x","rotateToAngle":60,"rotTime":2,"delay":1,"movCallAfter":0.5)",
       {},
       [](double t, const Vec3& s) { return Pose{s, E(60 * ping_pong(t - 1.5, 2), 0, 0)}; }},
      {"h9", R"("hurdleType":"h9","roSpeed":45,"movCallAfter":1.5)",
       {},
       [](double t, const Vec3& s) {
         // The max holds the start pose through the wait; without it the curve would ask for -45
         // degrees at t = 0.5. At t = 3.5 it gives 90.
         return Pose{s, Quat::axis_angle({1, 0, 0}, 45 * static_cast<float>(std::max(0.0, t - 1.5)))};
       }},
      {"none", R"("hurdleType":"none","roSpeed":90,"coardinate":"y")",
       {10, 20, 30},
       [](double, const Vec3& s) { return Pose{s, E(10, 20, 30)}; }},
  };
  return m;
}

// One hurdle per motion, well away from the runner, each a kinematic body like the course's.
std::string hurdles_json() {
  std::string out;
  for (size_t i = 0; i < motions().size(); ++i) {
    const Motion& m = motions()[i];
    char pose[160];
    // The hurdles stand in a row from z = 8 to z = 62 while the runner is at z = 0, so no contact
    // can disturb the motions. The tests recompute these positions instead of reading them back.
    std::snprintf(pose, sizeof pose, R"("position":[0,3,%g],"rotation":[%g,%g,%g])", 8.0 + 6.0 * i, m.euler.x,
                  m.euler.y, m.euler.z);
    out += std::string(i ? "," : "") + R"({"name":")" + m.name + R"(",)" + pose +
           R"(,"components":[{"type":"RigidBody","isKinematic":true,"useGravity":false},
              {"type":"BoxCollider","size":[0.4,2,0.4]},{"type":"Animation1",)" +
           m.fields + "}]}";
  }
  return out;
}

// Allows 2 mm on each axis and 0.05 degrees of turn. `t` only labels the failure messages; the
// caller must have brought the game to that time.
void expect_pose(const Motion& m, eng::GameObject& h, const Pose& want, double t) {
  Vec3 p = h.position();
  EXPECT_NEAR(p.x, want.pos.x, 2e-3) << m.name << " at " << t;
  EXPECT_NEAR(p.y, want.pos.y, 2e-3) << m.name << " at " << t;
  EXPECT_NEAR(p.z, want.pos.z, 2e-3) << m.name << " at " << t;
  EXPECT_LT(turn_between(h.rotation(), want.rot), 0.05f) << m.name << " at " << t;
}

TEST(Hurdles, EveryMotionIsWhereItsCurveSaysAtChosenTimes) {
  hazards_test::Course c(hurdles_json(), "");
  // One course runs through all the times, so they must ascend. They fall inside the waits (0.5,
  // 1.4) as well as on later passes: at 9.7 h2 is 9 seconds in, half way back at 85 degrees.
  for (double t : {0.5, 1.4, 2.5, 3.0, 3.5, 4.5, 5.5, 6.7, 9.7}) {
    c.game->run_until(t);
    for (size_t i = 0; i < motions().size(); ++i) {
      const Motion& m = motions()[i];
      eng::GameObject* h = c.find(std::string("Hurdles/") + m.name);
      ASSERT_TRUE(h);
      Vec3 start{0, 3, static_cast<float>(8.0 + 6.0 * i)};
      expect_pose(m, *h, m.at(t, start), t);
    }
  }
}

TEST(Hurdles, ARestartRewindsEveryChildOfHurdlesAndStartsItAgain) {
  hazards_test::Course c(hurdles_json(), "");
  c.game->run_until(3.3);
  // Called directly, with no hit before it, and the poses are checked without a frame in between,
  // so the rewind has to be complete when the call returns. Every curve gives the start pose at
  // time 0.
  c.mover->ReStart();
  const double r = c.game->now();
  for (size_t i = 0; i < motions().size(); ++i) {
    const Motion& m = motions()[i];
    eng::GameObject* h = c.find(std::string("Hurdles/") + m.name);
    Vec3 start{0, 3, static_cast<float>(8.0 + 6.0 * i)};
    expect_pose(m, *h, m.at(0, start), 0);
  }
  // The motions start over from the rewind; h9's spin, once started, goes on at once.
  struct After {
    // The wanted poses are written out because h9 departs from its curve: one second after the
    // rewind it has turned 45 degrees, where `at` would still have it waiting. h1 and h2 do wait
    // again, as the rows at 1.4 and 0.7 check. Rows are in order of dt since the clock only runs
    // forward.
    const char* name;
    double dt;
    Pose want;
  };
  auto z = [](int i) { return static_cast<float>(8.0 + 6.0 * i); };
  for (After a : {After{"h2", 0.7, {{0, 3, z(1)}, {}}},
                  After{"h3", 1.0, {{0, 3, z(2)}, E(0, -10, 0)}},
                  After{"h9", 1.0, {{0, 3, z(8)}, Quat::axis_angle({1, 0, 0}, 45)}},
                  After{"h1", 1.4, {{0, 3, z(0)}, {}}},
                  After{"h1", 2.5, {{4 * sine(0.5f), 3, z(0)}, {}}},
                  After{"h2", 3.7, {{0, 3, z(1)}, E(0, 85, 0)}}}) {
    c.game->run_until(r + a.dt);
    eng::GameObject* h = c.find(std::string("Hurdles/") + a.name);
    // The row found here only supplies the name for messages; the pose compared is the one in `a`.
    const Motion* m = nullptr;
    for (auto& mm : motions())
      if (std::string(mm.name) == a.name) m = &mm;
    expect_pose(*m, *h, a.want, a.dt);
  }
}

TEST(Hurdles, StopKinesaHoldsTweensAndSpins) {
  hazards_test::Course c(hurdles_json(), "");
  c.game->run_until(2.0);
  // Both are under way at 2.0, h2 at about 19 degrees and h3 at -50. Left running they would reach
  // about 98 and -130 by 4.0, so a stop that failed could not pass unnoticed.
  for (const char* name : {"h2", "h3"}) c.get<Animation1>(std::string("Hurdles/") + name)->Stop_Kinesa();
  Quat swing = c.find("Hurdles/h2")->rotation(), spin = c.find("Hurdles/h3")->rotation();
  c.game->run_until(4.0);
  EXPECT_LT(turn_between(c.find("Hurdles/h2")->rotation(), swing), 1e-3f);
  EXPECT_LT(turn_between(c.find("Hurdles/h3")->rotation(), spin), 1e-3f);
  EXPECT_FALSE(c.get<Animation1>("Hurdles/h3")->spinning());
}

// A contact by the runner or one of its parts, on a solid or a trigger collider, with or
// without a run in progress: one hit, every shown zombie stopped, and nothing more while the
// runner is down.
TEST(Hurdles, AContactCountsOneHitWhileTheRunnerIsUpAndStopsEveryZombie) {
  const std::string block = R"({"template":"hurdle_block","name":"Hit","position":[3,0,0]})";
  const std::string slider = R"({"template":"hurdle_slider","name":"Hit","position":[3,0,0],"components":[
      {"type":"BoxCollider","isTrigger":true},{"type":"Animation1","moveToZ":0.5,"moveSpeed":1}]})";
  // Having the id "zp1" here keeps Course from adding its empty placeholder of that id. The group
  // stands 12 units to the side with a tiny trigger, out of the runner's way, and the test shows
  // the zombies itself.
  const std::string zombies = R"({"name":"Zp1","id":"zp1","position":[0,-0.2,-12],"components":[{"type":"ZombiePoint"},
        {"type":"BoxCollider","isTrigger":true,"size":[0.2,0.2,0.2]}],
      "children":[{"template":"zombie","name":"Z1","active":false,"position":[0,0.2,0],"rotation":[0,90,0]},
                  {"template":"zombie","name":"Z2","active":false,"position":[-3,0.2,2],"rotation":[0,90,0]}]})";
  // A loose part behind the runner, thrown into the hurdle once the runner is down.
  const std::string stray = R"(,{"name":"Stray","tag":"PlayerParts","position":[-2,0.2,0],"components":[
        {"type":"RigidBody","mass":1,"freezeRotation":true},{"type":"BoxCollider","size":[0.3,0.3,0.3]}]})";
  // Starts between the runner at x = 0 and the hurdle at x = 3, so it can hit while the runner
  // stands still. The leading comma joins it to the objects before it.
  const std::string limb = R"(,{"name":"Limb","tag":"PlayerParts","position":[1.4,0.2,0],"components":[
        {"type":"RigidBody","mass":1,"freezeRotation":true},{"type":"BoxCollider","size":[0.3,0.3,0.3]}]})";
  struct Case {
    const char* name;
    // A reference to one of the strings above, which must outlive the cases.
    const std::string& hurdle;
    bool by_parts;
    bool game_start;
  };
  for (const Case& k : {Case{"solid hurdle, runner, no run in progress", block, false, false},
                        Case{"moving trigger hurdle, runner, run in progress", slider, false, true},
                        Case{"solid hurdle, a runner's part, run in progress", block, true, true},
                        Case{"moving trigger hurdle, a runner's part, no run in progress", slider, true, false}}) {
    SCOPED_TRACE(k.name);
    hazards_test::Course c(k.hurdle, zombies + stray + (k.by_parts ? limb : ""));
    GameManager::gameStart = k.game_start;
    c.run_for(0.3);
    eng::GameObject* z1 = c.find("Zp1/Z1");
    eng::GameObject* z2 = c.find("Zp1/Z2");
    z1->set_active(true);
    z2->set_active(true);
    c.run_for(0.5);
    // Without this the later checks that the zombies have stopped would pass for zombies that
    // never moved.
    ASSERT_TRUE(c.get<Zombie>("Zp1/Z1")->zombieMove);
    if (k.by_parts) {
      // The runner stands; a loose part flies into the hurdle.
      c.find("Limb")->get_component<eng::RigidBody>()->set_velocity({6, 0, 0});
    } else {
      c.mover->movePlayer = true;
    }
    double t0 = c.game->now();
    while (c.ui->lives == 3 && c.game->now() < t0 + 2) c.game->frame();
    ASSERT_EQ(c.ui->lives, 2) << "the contact takes one life";
    EXPECT_TRUE(c.player->playerAttacked);
    EXPECT_FALSE(c.runner->active_self()) << "the rag doll takes the runner's place";
    EXPECT_EQ(c.find("RagDolls")->children().size(), 1u);
    Vec3 p1 = z1->position(), p2 = z2->position();
    EXPECT_FALSE(c.get<Zombie>("Zp1/Z1")->zombieMove);
    EXPECT_FALSE(c.get<Zombie>("Zp1/Z2")->zombieMove);

    // The doll and the parts touching the hurdle again count nothing (the first part, resting
    // against the hurdle, goes first so that it does not stop the second).
    if (k.by_parts) c.game->scene().destroy(c.find("Limb"));
    // The doll lies where the runner stood: move it off the part's line.
    for (eng::GameObject* doll : c.find("RagDolls")->children()) doll->set_position(doll->position() + Vec3{0, 0, 4});
    c.game->frame();
    eng::GameObject* part = c.find("Stray");
    part->get_component<eng::RigidBody>()->set_velocity({14, 0, 0});
    // Two seconds end well before the restart five seconds after the hit, so the runner is still
    // down for the whole throw.
    c.run_for(2.0);
    // Shows the throw got past the runner's place to the hurdle; otherwise the unchanged lives
    // would prove nothing.
    EXPECT_GT(part->position().x, 1.5f) << "the part reached the hurdle";
    EXPECT_EQ(c.ui->lives, 2);
    EXPECT_EQ(c.find("RagDolls")->children().size(), 1u);
    EXPECT_NEAR(eng::distance(z1->position(), p1), 0, 1e-4) << "stopped where they were";
    EXPECT_NEAR(eng::distance(z2->position(), p2), 0, 1e-4);
    // Removed so that it cannot cause the next hit once the runner is up again.
    c.game->scene().destroy(part);
    if (k.by_parts) continue;

    // Five seconds after the hit the runner is up again over the segment's waypoint, and the
    // next contact is a new hit.
    while (!c.runner->active_self() && c.game->now() < t0 + 8) c.game->frame();
    c.game->frame();
    EXPECT_NEAR(c.runner->position().x, 0, 0.05)
        << "back over the segment's waypoint: a move asked for while the runner was hidden must not carry over";
    ASSERT_TRUE(c.runner->active_self());
    EXPECT_FALSE(c.player->playerAttacked);
    c.mover->movePlayer = true;
    // The same variable now times the second hit. The first wait allowed 8 seconds from its t0: up
    // to 2 for the hit, 5 for the restart and 1 to spare.
    t0 = c.game->now();
    while (c.ui->lives == 2 && c.game->now() < t0 + 2) c.game->frame();
    EXPECT_EQ(c.ui->lives, 1);
  }
}

TEST(Hurdles, ABadAxisOrDurationIsALoadErrorNamingTheField) {
  struct Case {
    const char* fields;
    // The end of the JSON path, appended to the component's own, as in
    // /objects/0/components/0/coardinate.
    const char* path;
    const char* says;
  };
  // Each row has a single bad field, so exactly one error is due. The last shows that the type is
  // matched whole: h10 begins with h1 and is still refused.
  for (Case k : {Case{R"("hurdleType":"h1","coardinate":"w")", "/coardinate", "expected \"x\", \"y\" or \"z\""},
                 Case{R"("hurdleType":"h4","coardinate":"x","timeOPend":0)", "/timeOPend", "duration above 0"},
                 Case{R"("hurdleType":"h8","coardinate":"y","movCallAfter":-1)", "/movCallAfter", "negative"},
                 Case{R"("hurdleType":"h10")", "/hurdleType", "expected one of: h1, h2"}}) {
    test::FixtureAssets assets;
    assets.write("scenes/01-bad.json", std::string(R"({"objects":[{"name":"H","components":[{"type":"Animation1",)") +
                                           k.fields + "}]}]}");
    test::TestGame game(assets.root());
    auto errors = game.engine().load_scene(1);
    // Must stop the test on failure, since errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u) << k.fields;
    std::string text = errors[0].text();
    EXPECT_NE(text.find("01-bad.json"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("/objects/0/components/0") + k.path), std::string::npos) << text;
    EXPECT_NE(text.find(k.says), std::string::npos) << text;
  }
}

}  // namespace
