// The runner's vocabulary: animation kinds and player kinds (scene-set, read by no operation).
#pragma once
#include <array>

#include "platform/object/reflection.h"

enum class ANIMATION_TYPE { idle = 0, run = 1, flip = 2, dance = 3 };
enum class PLAYER_TYPE { player1 = 0, player2 = 1, player3 = 2 };

template <>
struct eng::EnumNames<ANIMATION_TYPE> {
  static constexpr std::array<const char*, 4> names{"idle", "run", "flip", "dance"};
};
template <>
struct eng::EnumNames<PLAYER_TYPE> {
  static constexpr std::array<const char*, 3> names{"player1", "player2", "player3"};
};
