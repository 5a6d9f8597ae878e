/*
 * Registers the core, runner and screen types in one call, and resets process-wide flags, score
 * and handles that would otherwise carry over into a new game.
 */
#include "core/game_types.h"

#include "core/game_manager.h"
#include "runner/camera_script.h"
#include "runner/course_markers.h"
#include "runner/player.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

void register_game_types(eng::Registry& r) {
  register_game_manager(r);
  register_player_mover(r);
  register_player(r);
  register_course_markers(r);
  register_camera_script(r);
  register_ui_manager(r);
}

void reset_game_statics() {
  GameManager::gameStart = false;
  GameManager::prevScore = 0;
  GameManager::distanceMultiplayer = 4;
  // Empties the handle only; the next controller fills it again in on_created().
  GameManager::instance = {};
  PlayerMover::instance = {};
  CameraScript::instance = {};
  UIManager::instance = {};
  UIManager::ShowLevleSlectionMenu = false;
  UIManager::soundOn = true;
  UIManager::vibraion_On = true;
}
