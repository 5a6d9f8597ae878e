// The screen hub of every scene: screens, level flow, menus, sound and the currency labels.
// One class; its definition is split by concern (ui_manager_*.cpp).
#pragma once
#include <string>
#include <vector>

#include "platform/object/reflection.h"
#include "platform/ui/image.h"

class UIManager : public eng::Component {
 public:
  static inline eng::Ref<UIManager> instance;
  static UIManager* Instance() { return instance.get(); }

  // Game-wide switches: on when the program starts, never saved.
  static inline bool ShowLevleSlectionMenu = false;
  static inline bool soundOn = true;
  static inline bool vibraion_On = true;

  // Screens and panels.
  std::vector<eng::ObjectRef> allScreens;
  eng::ObjectRef tutorialScreen;

  // Sound (clip names).
  std::vector<std::string> playerJump;
  std::vector<std::string> hurdleCollision;
  std::vector<std::string> zombieAttcked;
  std::vector<std::string> comeDown;
  std::string completed;
  eng::Ref<eng::Image> soundButton;
  std::string sound_OnState, sound_OffState;
  eng::Ref<eng::Image> vibButton;
  std::string vib_OnState, vib_OffState;

  void on_created() override;
  void on_first_frame() override;

  // --- flow ---
  void Level_Completed();
  void Game_Over();
  void Show_Only_Menu(const std::string& name);

  // --- menus ---
  void Show_Tutorial_Screen();
  void StartGame();

  // --- sound ---
  void Sound_State();
  void Play_BackGround();
  void Pause_BackGround();
  void SoundBtn();
  void SoundBtnClicked();
  void Play_PlayerJump();
  void Play_HurdleCollision();
  void Play_ZombieAttack();
  void Play_ComeDown(int ind);
  void Play_Completed();
  void Vib_Btn();
  void Vibraion_State();

 private:
  void play_effect(const std::string& clip);
  void play_random(const std::vector<std::string>& list);
};

void register_ui_manager(eng::Registry& r);
