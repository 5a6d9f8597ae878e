// The game's process-wide values (the level state, the switches, the singletons' `instance`
// handles) in one list. Each is declared once, in its class, with its program-start value:
//
//   GAME_WIDE(bool, gameStart, false);
//
// and reset_game_statics() (game_types.h) puts every one of them back for a new game in the
// same process (tests, benches). Nothing else needs to know that a new one exists.
#pragma once
#include <functional>
#include <type_traits>
#include <vector>

namespace game_wide_detail {
// Resets of every game-wide value, in the order they were first initialised.
inline std::vector<std::function<void()>>& resets() {
  static std::vector<std::function<void()>> list;
  return list;
}

// Records `var` with its start value.
template <class T>
bool remember(T& var, std::type_identity_t<T> start) {
  resets().push_back([&var, start] { var = start; });
  return true;
}
}  // namespace game_wide_detail

// A static member `name` of `type`, starting at `start`, that reset_game_wide_values() puts back.
#define GAME_WIDE(type, name, start)  \
  static inline type name = start;    \
  static inline const bool name##_is_game_wide_ = game_wide_detail::remember(name, start)

// Puts every game-wide value back to its program-start value.
inline void reset_game_wide_values() {
  for (auto& reset : game_wide_detail::resets()) reset();
}
