// The hub's level flow: first frame, screen switcher, scene loading, navigation, lives,
// level completion and game over with the extra-life offer.
#include <algorithm>
#include <cmath>

#include "ads/ads_caller_manager.h"
#include "core/keys.h"
#include "core/scene_map.h"
#include "fmt/format.h"
#include "platform/scene/engine.h"
#include "screens/feedback.h"
#include "screens/ui_manager.h"

void UIManager::on_created() { instance = self_ref(this); }

void UIManager::on_first_frame() {
  Update_ON();
  Sound_State();
  int scene_index = engine().active_build_index();
  if (!isShopMenu) {
    if (scene_index == scene_map::kMenu) Show_LevelsState();
    maxLevels = engine().scene_count() - 1;
    engine().time().set_time_scale(1);
    if (scene_index != scene_map::kMenu) {
      // Nothing of the game writes "Completed_Levels": a store that holds it decides, and
      // without it the label names the level being played rather than always "1".
      auto& prefs = engine().prefs();
      levelNo = prefs.find(keys::Completed_Levels)
                    ? prefs.get_int(keys::Completed_Levels, keys::fallback::Completed_Levels)
                    : scene_index;
      for (auto& t : levelNoTxt)
        if (t) t->set_text("Level no   " + std::to_string(levelNo));
    }
  }
  engine().log().info("SSS" + std::to_string(scene_index) + "  levlessee " +
                      (ShowLevleSlectionMenu ? "True" : "False"));
  if (scene_index == scene_map::kMenu && ShowLevleSlectionMenu) Show_Level_SelMenu();
}

void UIManager::Show_Only_Menu(const std::string& name) {
  for (auto& s : allScreens)
    if (s) s->set_active(s->name() == name);
}

void UIManager::Show_Level_SelMenu() { Show_Only_Menu("LevelSelectionMenu"); }

void UIManager::Unlock_All_Levels() {
  // More completed levels than the game has: every level opens.
  engine().prefs().set_int(keys::CompletedLeves, scene_map::kLastLevel + 1);
  Show_Only_Menu("LevelSelectionMenu");
  Show_LevelsState();
}

void UIManager::Show_LevelsState() {
  int c = engine().prefs().get_int(keys::CompletedLeves, keys::fallback::CompletedLeves);
  for (size_t i = 0; i < levelBtns.size(); ++i) {
    if (static_cast<long long>(i) > c) continue;
    if (!levelBtns[i] || i >= unlockSpretes.size()) continue;
    if (auto* img = levelBtns[i]->get_component<eng::Image>()) img->set_sprite(unlockSpretes[i]);
  }
  // Levels 1 to c are completed: their buttons carry the mark.
  for (size_t i = 0; i < levelDoneMarks.size(); ++i)
    if (levelDoneMarks[i]) levelDoneMarks[i]->set_active(static_cast<long long>(i) < c);
}

// A scene the build does not hold is not loaded (the engine says so in what it returns).
void UIManager::load_now(int index) { engine().load_scene(index); }
void UIManager::load_background(int index) { engine().load_scene_background(index); }

void UIManager::Load_Level(int level) {
  int here = engine().active_build_index();
  ShowLevleSlectionMenu = here == scene_map::kShop;
  if (here == scene_map::kMenu) {
    // A locked level does not load.
    if (level < 1 || static_cast<size_t>(level - 1) >= levelBtns.size() || !levelBtns[level - 1]) return;
    auto* img = levelBtns[level - 1]->get_component<eng::Image>();
    if (!img || img->sprite == lockSpretes) {
      if (auto* fb = scene().find_component<Feedback>()) fb->Shake_Locked(*levelBtns[level - 1], level);
      return;
    }
  }
  if (level == scene_map::kMenu || level == scene_map::kShop) {
    load_background(level);
    return;
  }
  // A level this build does not hold would leave the player on the loading screen for good.
  if (!engine().assets().scene_file(level)) return;
  start_routine(Loading(level));
}

eng::Routine UIManager::Loading(int lev) {
  Show_Only_Menu("LoadingScreen");
  co_await eng::wait(2.0);
  load_background(lev);
}

eng::Routine UIManager::Load_After_Time(float timeDelay) {
  co_await eng::wait(timeDelay);
  auto& prefs = engine().prefs();
  int s;
  if (prefs.find(keys::Completed_Levels)) {
    s = prefs.get_int(keys::Completed_Levels, keys::fallback::Completed_Levels);
    if (s > maxLevels) s = prefs.get_int(keys::LoadedLevel, keys::fallback::LoadedLevel);
  } else {
    // Without the saved choice, the play control opens the next level to play: the first
    // one not completed, the last level once all are.
    int last_level = 1;
    for (int i : engine().assets().scene_indices())
      if (i <= scene_map::kLastLevel) last_level = std::max(last_level, i);
    s = std::clamp(prefs.get_int(keys::CompletedLeves, keys::fallback::CompletedLeves) + 1, 1, last_level);
  }
  load_now(s);
}

void UIManager::Play_Btn_Click() { start_routine(Load_After_Time(0.15f)); }

void UIManager::ContinueBtn() {
  int v = engine().prefs().get_int(keys::Completed_Level, keys::fallback::Completed_Level);
  if (v >= 1 && v <= 18) load_now(v);
  else if (v >= 19) load_now(engine().random().range_int(9, 17));
}

void UIManager::Next_Btn() {
  Show_Only_Menu("LoadingScreen");
  invoke(&UIManager::Invoke_After, 2);
}

void UIManager::Invoke_After() {
  int i = engine().active_build_index();
  int next = i < scene_map::kLastLevel ? i + 1 : i;
  // Past the last level this build holds, the next level is the same level (as after 12).
  if (!engine().assets().scene_file(next)) next = i;
  load_background(next);
}

void UIManager::Next_Level() { load_now(scene_map::kFirstLevel); }
void UIManager::Retry_Btn(int) { load_now(engine().active_build_index()); }
void UIManager::Retry_Btn_Clicked() { load_now(engine().active_build_index()); }

void UIManager::Home_Btn(int) {
  engine().time().set_time_scale(1);
  load_now(scene_map::kMenu);
}

void UIManager::Dummy_Play(int level) {
  ShowLevleSlectionMenu = engine().active_build_index() == scene_map::kShop;
  if (level == scene_map::kShop || level == scene_map::kMenu) load_background(level);
}

void UIManager::Show_Shop(int level) { load_background(level); }

void UIManager::Back_Btn(int level) {
  ShowLevleSlectionMenu = false;
  load_background(level);
}

int UIManager::ReduceLife() {
  lives = saturating_add(lives, -1);
  if (!livesText.empty() && livesText[0]) livesText[0]->set_text(std::to_string(lives));
  return lives;
}

void UIManager::Level_Completed() {
  if (completedOnce) return;
  completedOnce = true;
  Update_Diamond();
  Update_Cash();
  engine().prefs().sync_soon(true);  // the rewards are on disk soon, with a backup of them
  invoke(&UIManager::Show_Completed_AfterTime, 10);
  Update_ON();
  Play_Completed();
  Pause_BackGround();
}

void UIManager::Show_Completed_AfterTime() {
  bool full = lives == 3;
  if (CompletedRewards.size() > 0 && CompletedRewards[0]) CompletedRewards[0]->set_active(full);
  if (CompletedRewards.size() > 1 && CompletedRewards[1]) CompletedRewards[1]->set_active(!full);
  Show_Only_Menu("LevelCompleted");
  if (auto* ads = AdsCallerManager::Instance(scene())) ads->LevelCompleteAdCall();
}

void UIManager::Game_Over() {
  if (!gotLifeOnce) {
    timerStarted = true;
    gotLifeOnce = true;
    if (getLifePanel) getLifePanel->set_active(true);
    if (restartPnl) restartPnl->set_active(false);
  } else {
    if (getLifePanel) getLifePanel->set_active(false);
    if (restartPnl) restartPnl->set_active(true);
  }
  Update_ON();
  invoke(&UIManager::After_Time, 2);
}

void UIManager::After_Time() {
  if (auto* ads = AdsCallerManager::Instance(scene())) ads->LevelFailedAdCall();
  Show_Only_Menu("GameOverMenu");
}

void UIManager::No_Thanks_Btn() {
  // The offer turned down: its count-down stops and the restart panel comes at once.
  timerStarted = false;
  Update_GetLife();
}

void UIManager::Update_GetLife() {
  if (getLifePanel) getLifePanel->set_active(false);
  if (restartPnl) restartPnl->set_active(true);
}

void UIManager::on_frame() {
  if (!timerStarted) return;
  // "{0:00}:{1:00}": the seconds rounded half away from zero, at least two digits.
  long secs = std::lround(static_cast<double>(Timer));
  if (TimerText) TimerText->set_text(fmt::format("{:02d}:{:02d}", minutes, secs));
  Timer -= static_cast<float>(engine().time().delta_time());
  if (Timer < 0) {
    Update_GetLife();
    timerStarted = false;
  }
}
