// Registers every game component with the engine, and resets the game-wide state.
#pragma once

namespace eng {
class Registry;
}

void register_game_types(eng::Registry& r);
// Puts the game context (core/game_context.h) back to its program-start values (tests run
// many games).
void reset_game_statics();
