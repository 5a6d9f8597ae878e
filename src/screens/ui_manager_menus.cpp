// The hub's menus: the tutorial and its start control.
#include "core/game_manager.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

void UIManager::Show_Tutorial_Screen() {
  if (tutorialScreen) tutorialScreen->set_active(true);
}

void UIManager::StartGame() {
  GameManager::gameStart = true;
  if (tutorialScreen) tutorialScreen->set_active(false);
  if (auto* m = PlayerMover::Instance()) m->Button_Down();
}
