// The names of every picture the UI can show. The window paints them (backend/sprites.cpp);
// scene files and the game name them, and a name outside this list is an error of the
// scene's load and of `hoprush check`, not a stand-in picture at draw time.
#pragma once
#include <string_view>
#include <vector>

namespace eng {

// Every sprite name, in the painter's order.
const std::vector<std::string_view>& sprite_names();
bool is_sprite_name(std::string_view name);

}  // namespace eng
