// The scene map: the game's scenes by build index. The main menu is 0, the levels 1 to 12
// (level N at build index N), the shop 13. Every part names them from here.
#pragma once

namespace scene_map {

inline constexpr int kMenu = 0;
inline constexpr int kFirstLevel = 1;
inline constexpr int kLastLevel = 12;
inline constexpr int kShop = 13;

}  // namespace scene_map
