/*
 * Plays scene 1 for 18 seconds of 60 Hz frames, pressing the button at three set times and
 * printing the runner's position and the mover's flags every sixth frame.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "core/game_manager.h"
#include "core/keys.h"
#include "runner/player_mover.h"
#include "support/test_game.h"
TEST(ZZProbe, Trajectory) {
  test::TestGame game;
  game.prefs().set_int(keys::FirstTime, 1);
  game.load(1);
  auto* r = game.find("PlayerRoot/Runner");
  double presses[] = {4.2, 9.8, 15.5};
  int pi = 0;
  for (int f = 0; f < 60 * 18; ++f) {
    double t = f / 60.0;
    // The 1e-9 keeps rounding from delaying a press by a frame.
    if (pi < 3 && t >= presses[pi] - 1e-9) { PlayerMover::Instance()->Button_Down(); ++pi; }
    game.frame();
    if (f % 6 == 0) { auto p = r->position(); std::printf("t=%.2f x=%.2f y=%.2f z=%.2f g=%d mv=%d wp=%d\n", t, p.x, p.y, p.z, PlayerMover::Instance()->grounded, PlayerMover::Instance()->movePlayer, PlayerMover::Instance()->isOnWayPoint); }
  }
}
