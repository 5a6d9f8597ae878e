// The hub's menus and panels, pause and resume, leaving the game, the store page and the
// first-play tutorial.
#include "ads/ads_caller_manager.h"
#include "core/game_manager.h"
#include "platform/scene/engine.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"
#include "spinner/spinner.h"

// Switches the hub's menus in two ways: whole screens by name through Show_Only_Menu, which hides
// the others, and single panels by their position in allScreens, which leaves the rest as they
// are. Pausing and resuming work through the engine's time scale, 0 or 1, which also tells
// Focus_Changed whether the game is already stopped. Presses on the screen are handed on to the
// runner.
void UIManager::Show_Menu() { Show_Only_Menu("MenuScreen"); }
void UIManager::Show_ShopMenu() { Show_Only_Menu("ShopMenu"); }
void UIManager::show_ExitScreen() { Show_Only_Menu("ExitConfirmationMenu"); }

void UIManager::Show_LuckySpinner() {
  for (auto& o : objectFalseBeforeLuckySpinner)
    if (o) o->set_active(false);
  Show_Only_Menu("LuckySpinner");
}

void UIManager::Spin_Btn() {
  if (Spinner* s = aSpinner.get()) s->Spin_This();
}

// The callers pass fixed positions, so reordering allScreens in a scene would open the wrong
// panels. A position past the end or an empty entry is ignored.
void UIManager::show_position(size_t i, bool shown) {
  if (i < allScreens.size() && allScreens[i]) allScreens[i]->set_active(shown);
}

void UIManager::HideNo_ADS() { show_position(2, false); }
void UIManager::No_ADS_Btn() { show_position(3, true); }

// The panels at positions 4 and 5 exclude each other: opening either one closes the other first.
void UIManager::GetCrystal_Btn() {
  Hide_Buy_AllCars();
  show_position(4, true);
}

void UIManager::Hide_GetCrystal() { show_position(4, false); }

void UIManager::Buy_AllCars_Btn() {
  Hide_GetCrystal();
  show_position(5, true);
}

void UIManager::Hide_Buy_AllCars() { show_position(5, false); }

void UIManager::ExitBtn() {
  show_position(6, true);
  show_position(3, false);
  if (auto* ads = AdsCallerManager::Instance(scene())) ads->LoadAdCall();
}

// The amount is ignored and no balance changes; this just closes the panel at position 7.
void UIManager::Update_Cash_OnVadio(int) { show_position(7, false); }

void UIManager::pause_level() {
  Pause_BackGround();
  Update_ON();
  engine().time().set_time_scale(0);
  Show_Only_Menu("PauseMenu");
}

void UIManager::Pause_Btn() {
  pause_level();
  if (auto* ads = AdsCallerManager::Instance(scene())) ads->PauseAdCall();
}

void UIManager::Focus_Changed(bool has_focus) {
  // A time scale of 0 means the game is already stopped. Pausing again would put the pause menu
  // over a stop made by Pause_Btn_Clicked, which leaves the screens alone.
  if (has_focus || !GameManager::gameStart || engine().time().time_scale() == 0) return;
  // Nobody is looking: the pause menu waits for the player, with no ad counting down meanwhile.
  pause_level();
}

void UIManager::Resume_Btn() {
  Play_BackGround();
  engine().time().set_time_scale(1);
  Show_Only_Menu("GameOnScreen");
}

// The button's picture is the state of this toggle: pauseIcon means the game runs, so a click
// stops it; any other picture, or no button at all, sets time going again. Unlike pause_level, it
// leaves the music and the screens untouched.
void UIManager::Pause_Btn_Clicked() {
  if (pauseBtn && pauseBtn->sprite == pauseIcon) {
    engine().time().set_time_scale(0);
    pauseBtn->set_sprite(playIcon);
    if (auto* ads = AdsCallerManager::Instance(scene())) ads->PauseAdCall();
  } else {
    if (pauseBtn) pauseBtn->set_sprite(pauseIcon);
    engine().time().set_time_scale(1);
  }
}

void UIManager::Exit_Game() {
  if (engine().device().quit) engine().device().quit();
}

void UIManager::Rate_Us() {
  if (engine().device().open_link) engine().device().open_link(storePageAddress);
}

void UIManager::Show_Pop_Up() {
  if (popUpMenu) popUpMenu->set_active(true);
  invoke(&UIManager::HidePopUop, 0.5);
}

void UIManager::HidePopUop() {
  if (popUpMenu) popUpMenu->set_active(false);
}

void UIManager::Show_VideoConfirmationMenu() {
  if (adConfirmationMenu) adConfirmationMenu->set_active(true);
  // The first two buttons are hidden while the confirmation is up, and Hide_VideoConfirmationMenu
  // brings the same two back. Later entries are left alone.
  for (size_t i = 0; i < 2 && i < getCashbtn.size(); ++i)
    if (getCashbtn[i]) getCashbtn[i]->set_active(false);
}

void UIManager::Hide_VideoConfirmationMenu() {
  if (adConfirmationMenu) adConfirmationMenu->set_active(false);
  for (size_t i = 0; i < 2 && i < getCashbtn.size(); ++i)
    if (getCashbtn[i]) getCashbtn[i]->set_active(true);
}

void UIManager::Show_Tutorial_Screen() {
  if (tutorialScreen) tutorialScreen->set_active(true);
}

void UIManager::Hide_Tutorial_Screen() {
  if (tutorialScreen) tutorialScreen->set_active(false);
}

void UIManager::StartGame() {
  // Set before the press is passed on, so the runner gets it with the game already started. From
  // here on, losing focus can pause the run.
  GameManager::gameStart = true;
  if (tutorialScreen) tutorialScreen->set_active(false);
  if (auto* m = PlayerMover::Instance()) m->Button_Down();
}

void UIManager::Hide_ButtonDown() {
  if (auto* m = PlayerMover::Instance()) m->Button_Down();
}

void UIManager::Hide_ButtonUp() {
  if (auto* m = PlayerMover::Instance()) m->Button_Up();
}
