// The runner's body after a flip cut short: the clip that takes over does not drive the
// body's turn, so the body must be back at rest, not left lying or upside down.
#include <gtest/gtest.h>

#include <cmath>

#include "core/keys.h"
#include "platform/anim/animation.h"
#include "runner/player.h"
#include "runner/player_mover.h"
#include "support/test_game.h"

namespace {

struct Cut {
  const char* name;
  void (*take_over)(PlayerMover&, Player&);
  const char* clip;  // what plays afterwards
};

class FlipCutShort : public ::testing::TestWithParam<Cut> {};


TEST_P(FlipCutShort, LeavesTheBodyUpright) {
  const Cut& c = GetParam();
  test::TestGame game;
  game.prefs().set_int(keys::FirstTime, 1);
  game.load(1);
  game.run_until(4.5);
  auto* mover = game.component<PlayerMover>();
  eng::GameObject* runner = game.find("PlayerRoot/Runner");
  eng::GameObject* body = runner->find_child("Body");
  auto* anim = runner->get_component<eng::Animation>();
  const eng::Quat rest = body->local_rotation();

  mover->Jump(0, 4, 0);  // the flip starts
  game.run_until(game.now() + 0.3);
  ASSERT_TRUE(anim->is_playing("flip1"));
  ASSERT_GT(eng::angle_between(body->local_rotation(), rest), 60.0f) << "mid-flip, the body is turned";
  c.take_over(*mover, *runner->get_component<Player>());
  ASSERT_TRUE(anim->is_playing(c.clip));
  ASSERT_FALSE(anim->is_playing("flip1"));
  for (int i = 0; i < 90; ++i) {
    game.frame();
    ASSERT_LT(eng::angle_between(body->local_rotation(), rest), 1.0f) << c.clip << " " << i << " frames on";
    ASSERT_GT(body->up().y, 0.99f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, FlipCutShort,
    ::testing::Values(Cut{"landed", [](PlayerMover& m, Player&) { m.Jumped(); }, "idle1"},
                      Cut{"running_on", [](PlayerMover& m, Player&) { m.movePlayer = true; m.Run(); }, "running1"},
                      Cut{"the_finish_dance", [](PlayerMover&, Player& p) { p.Dance(); }, "dance1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
