// The hub's level flow: the scene's first frame, the screen switcher, completion, game over.
#include "platform/scene/engine.h"
#include "screens/ui_manager.h"

void UIManager::on_created() { instance = self_ref(this); }

void UIManager::on_first_frame() {
  engine().time().set_time_scale(1);
  Sound_State();
}

void UIManager::Show_Only_Menu(const std::string& name) {
  for (auto& s : allScreens)
    if (s) s->set_active(s->name() == name);
}

// Result screens and rewards arrive with the screens; until then a finish and a game over
// end the run (GameManager clears gameStart) and only the completion sound marks them.
void UIManager::Level_Completed() {
  Play_Completed();
  Pause_BackGround();
}

void UIManager::Game_Over() {}
