// Turns that wait while nothing can see or reach a hurdle (a headless run without poses) must
// leave every course exactly as a run that draws every frame: the same trace, and every
// object's world pose the same to the bit whenever anything looks, through to the finish.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/keys.h"
#include "platform/anim/animation.h"
#include "support/test_game.h"

namespace {

struct Played {
  std::vector<std::string> poses;  // every object's world pose, a line per look
  std::string trace;
  int waiting = 0;  // turns found waiting at the looks
};

std::string bits(const eng::GameObject& o) {
  const eng::Vec3 p = o.position();
  const eng::Quat q = o.rotation();
  const float f[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
  uint32_t u[7];
  std::memcpy(u, f, sizeof f);
  std::ostringstream s;
  s << o.path() << std::hex;
  for (uint32_t v : u) s << ' ' << v;
  return s.str();
}

// Parts a clip moves are posed only once something draws them (clips have their own rule for
// an unseen run): they are left out here.
bool under_a_clip(const eng::GameObject& o) {
  for (const eng::GameObject* p = o.parent(); p; p = p->parent())
    if (p->get_component<eng::Animation>()) return true;
  return false;
}

// Plays the course's solution, looking at every pose every `look_every` frames.
Played play(int level, bool poses_shown, int look_every) {
  Played out;
  test::TestGame game{test::real_assets(), 3};
  game.engine().set_poses_shown(poses_shown);
  game.prefs().set_int(keys::FirstTime, 1);
  game.load(level);
  const double end = game.play_solution(level) + 4;
  for (int f = 0; game.now() < end; ++f) {
    game.frame();
    if (f % look_every != 0) continue;
    std::string look;
    for (const auto& o : game.scene().objects()) {
      if (under_a_clip(*o)) continue;
      if (o->turn_waiting()) ++out.waiting;
      look += bits(*o) + "\n";
    }
    out.poses.push_back(std::move(look));
  }
  for (const auto& e : game.events()) out.trace += e.dump() + "\n";
  return out;
}

class UnwatchedTurns : public ::testing::TestWithParam<int> {};

TEST_P(UnwatchedTurns, LeaveTheCourseAsADrawnRunDoes) {
  const int level = GetParam();
  for (int look_every : {2, 97}) {
    SCOPED_TRACE("a look every " + std::to_string(look_every) + " frames");
    const Played drawn = play(level, true, look_every);
    const Played unseen = play(level, false, look_every);
    EXPECT_EQ(drawn.waiting, 0) << "a drawn run writes every turn at once";
    if (look_every > 1) EXPECT_GT(unseen.waiting, 0) << "far hurdles keep their turns in a run nothing draws";
    ASSERT_EQ(drawn.poses.size(), unseen.poses.size());
    for (size_t i = 0; i < drawn.poses.size(); ++i)
      ASSERT_EQ(drawn.poses[i], unseen.poses[i]) << "look " << i;
    EXPECT_EQ(drawn.trace, unseen.trace);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCourse, UnwatchedTurns, ::testing::Range(1, 13));

}  // namespace
