/*
 * Keeps the fixed list of picture names and answers whether a name is in it. The list is built on
 * the first call and shared by reference from then on. Lookup is a linear search for an exact
 * match, so case counts: "circle" is found, "Circle" is not.
 */
#include "platform/ui/sprite_names.h"

#include <algorithm>

namespace eng {

const std::vector<std::string_view>& sprite_names() {
  // The views point into string literals, which last as long as the program, so no name can
  // dangle. A view added here must not refer to a temporary string.
  static const std::vector<std::string_view> names = {
      "panel_rounded",
      "panel_plain",
      "ring_focus",
      "ring_edge",
      "button_rounded",
      "button_round",
      "button_start",
      "button_next",
      "button_jump",
      "circle",
      "level_open",
      "level_locked",
      "icon_heart",
      "icon_coin",
      "icon_diamond",
      "icon_lock",
      "icon_pause",
      "icon_play",
      "icon_sound_on",
      "icon_sound_off",
      "icon_vibration_on",
      "icon_vibration_off",
      "icon_retry",
      "icon_home",
      "icon_menu",
      "icon_next",
      "icon_back",
      "icon_exit",
      "icon_close",
      "icon_check",
      "icon_star",
      "icon_loading",
      "wheel_disc",
      "wheel_pointer",
      "shine_rays",
      "icon_energy",
      "icon_video",
      "icon_hand_tap",
      "tab_active",
      "tab_idle",
      "page_dot",
      "page_dot_off",
      "icon_dance",
      "icon_shop",
      "icon_shirt",
      "swatch_shirt",
      "offer_double_diamonds",
      "offer_double_cash",
      "offer_extra_life",
      "countdown_ready",
      "countdown_3",
      "countdown_2",
      "countdown_1",
      "countdown_go",
  };
  return names;
}

bool is_sprite_name(std::string_view name) {
  const auto& all = sprite_names();
  return std::find(all.begin(), all.end(), name) != all.end();
}

}  // namespace eng
