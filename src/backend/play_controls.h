// The window's touch controls until the UI does its own hit testing: pressing anywhere on
// the play field holds the runner's run (PlayerMover's Button_Down / Button_Up), and the
// Space key jumps (Jump_Btn). Scenes without a PlayerMover ignore them.
#pragma once
#include <string>

namespace eng {
class Engine;
}

namespace backend {

// Runs PlayerMover's operation `op` on the active scene's runner; false when there is none.
bool run_player_op(eng::Engine& engine, const std::string& op);

// Sets engine.ui_dispatch: pointer Down → Button_Down, Up → Button_Up.
void install_play_controls(eng::Engine& engine);

// A key from the window: queued for the frame's input step; Space also jumps.
void press_key(eng::Engine& engine, const std::string& key);

}  // namespace backend
