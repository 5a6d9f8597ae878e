// Registers every game component with the engine, and resets the game-wide state.
#pragma once

namespace eng {
class Registry;
struct RenderView;
}

void register_game_types(eng::Registry& r);
// How the window draws the game: the follow camera is the view when a scene has no Camera,
// and the runner (tagged "Player", its parts "PlayerParts") stays in sight, its chest above
// its feet.
void describe_game_view(eng::RenderView& view);
// Puts the game context (core/game_context.h) back to its program-start values (tests run
// many games).
void reset_game_statics();
