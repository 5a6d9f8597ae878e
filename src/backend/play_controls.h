// The window's keys for the runner: Space jumps (Jump_Btn), as the jump control does.
// Scenes without a PlayerMover ignore them. Touches go through the UI (the hub's hold area).
#pragma once
#include <string>

namespace eng {
class Engine;
}

namespace backend {

// Runs PlayerMover's operation `op` on the active scene's runner; false when there is none.
bool run_player_op(eng::Engine& engine, const std::string& op);

// A key from the window: queued for the frame's input step; Space also jumps.
void press_key(eng::Engine& engine, const std::string& key);

}  // namespace backend
