/*
 * Connects the game to the engine. The registration function first hands over the sprite names,
 * then calls the registrar of each component group with the same registry, so a new component type
 * also needs its registrar called there. The view description names the follow camera and the tags
 * that pick out the runner. The reset assigns a fresh value into the existing game context, so
 * references bound to its members, such as Zombie::instance, remain bound and see the reset
 * values.
 */
#include "game/game_types.h"

#include "ads/ads_caller_manager.h"
#include "core/game_manager.h"
#include "core/game_context.h"
#include "energy/time_span_energy_bars.h"
#include "hazards/animation1.h"
#include "hazards/zombie.h"
#include "game/sprite_names.h"
#include "hazards/zombie_point.h"
#include "platform/render/render.h"
#include "runner/camera_script.h"
#include "runner/course_markers.h"
#include "runner/player.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"
#include "screens/widgets.h"
#include "shop/shop_manager.h"
#include "spinner/detector.h"
#include "spinner/spinner.h"

void register_game_types(eng::Registry& r) {
  r.add_sprites(sprite_names());
  register_game_manager(r);
  register_player_mover(r);
  register_player(r);
  register_course_markers(r);
  register_camera_script(r);
  register_ui_manager(r);
  register_ads_caller_manager(r);
  register_animation1(r);
  register_zombie_point(r);
  register_zombie(r);
  register_screen_widgets(r);
  register_shop(r);
  register_energy(r);
  register_spinner(r);
  register_detector(r);
}

void describe_game_view(eng::RenderView& view) {
  view.follow_camera = "CameraScript";
  view.subject_tag = "Player";
  view.subject_parts_tag = "PlayerParts";
  view.subject_focus = {0, 0.9f, 0};
}

void reset_game_statics() { game_context() = GameContext{}; }
