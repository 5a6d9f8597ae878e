// The names of every picture the game's UI shows: the one list, handed to the engine's
// registry with the game's types (register_game_types). The window paints them by these
// names (backend/sprites.cpp); scene files name them, and a name outside this list is an
// error of the scene's load and of `hoprush check`, not a stand-in picture at draw time.
#pragma once
#include <string_view>
#include <vector>

// Every sprite name, in the painter's order.
const std::vector<std::string_view>& sprite_names();
