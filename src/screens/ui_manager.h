// The screen hub of every scene: screens, level flow, lives, menus, sound and the currency
// labels. One class; its definition is split by concern (ui_manager_*.cpp).
#pragma once
#include <string>
#include <vector>

#include "core/game_context.h"
#include "core/saturating.h"
#include "platform/object/reflection.h"
#include "platform/time/routine.h"
#include "platform/ui/image.h"

class Spinner;

class UIManager : public eng::Component, public GameHub {
 public:
  static inline eng::Ref<GameHub>& instance = game_context().hub;
  static UIManager* Instance() { return static_cast<UIManager*>(instance.get()); }

  // Game-wide switches: set when the program starts, never saved.
  static inline bool& ShowLevleSlectionMenu = game_context().ShowLevleSlectionMenu;
  static inline bool& soundOn = game_context().soundOn;
  static inline bool& vibraion_On = game_context().vibraion_On;

  // --- flow (scene data) ---
  std::vector<eng::ObjectRef> allScreens;
  std::vector<eng::ObjectRef> levelBtns;
  std::vector<std::string> unlockSpretes;
  std::string lockSpretes;
  // Marks on the level buttons: element i is shown once level i + 1 has been completed.
  std::vector<eng::ObjectRef> levelDoneMarks;
  std::vector<eng::Ref<eng::Text>> levelNoTxt;
  std::vector<eng::Ref<eng::Text>> livesText;
  eng::ObjectRef getLifePanel;
  eng::ObjectRef restartPnl;
  eng::Ref<eng::Text> TimerText;
  std::vector<eng::ObjectRef> CompletedRewards;
  int lives = 3;
  int coinsReward = 10;
  float Timer = 0;
  bool timerStarted = false;
  bool gotLifeOnce = false;
  bool isShopMenu = false;
  int levelNo = 0;
  int maxLevels = 4;

  // --- menus ---
  std::vector<eng::ObjectRef> objectFalseBeforeLuckySpinner;
  eng::Ref<Spinner> aSpinner;
  eng::ObjectRef tutorialScreen;
  eng::ObjectRef popUpMenu;
  eng::ObjectRef adConfirmationMenu;
  std::vector<eng::ObjectRef> getCashbtn;
  eng::Ref<eng::Image> pauseBtn;
  std::string pauseIcon, playIcon;
  std::string storePageAddress = "https://play.example.com/store/apps/details?id=com.hoprush.game";

  // --- sound (clip names) ---
  std::vector<std::string> playerJump;
  std::vector<std::string> hurdleCollision;
  std::vector<std::string> zombieAttcked;
  std::vector<std::string> comeDown;
  std::string completed;
  eng::Ref<eng::Image> soundButton;
  std::string sound_OnState, sound_OffState;
  eng::Ref<eng::Image> vibButton;
  std::string vib_OnState, vib_OffState;

  // --- selection (the shop's two panels) ---
  std::vector<std::string> animTextureSprites;
  std::vector<eng::Ref<eng::Image>> animTextureBtns;
  eng::ObjectRef animationMenu;
  eng::ObjectRef textureMenu;
  std::vector<eng::Ref<eng::Text>> cars_text;

  // --- currency ---
  std::vector<eng::Ref<eng::Text>> totalCashTxt;
  std::vector<eng::Ref<eng::Text>> diamondsTxts;
  eng::Ref<eng::Text> levelDiamond;
  eng::Ref<eng::Text> levelCasht;

  void on_created() override;
  void on_first_frame() override;
  void on_frame() override;

  // --- flow ---
  void Show_Only_Menu(const std::string& name);
  void Show_Level_SelMenu();
  void Unlock_All_Levels();
  void Show_LevelsState();
  void Load_Level(int level);
  void Play_Btn_Click();
  void ContinueBtn();
  void Next_Btn();
  void Invoke_After();
  void Next_Level();
  void Retry_Btn(int isPaused);
  void Retry_Btn_Clicked();
  void Home_Btn(int isPaused);
  void Dummy_Play(int level);
  void Show_Shop(int level);
  void Back_Btn(int level);
  int ReduceLife() override;
  void Level_Completed() override;
  void Show_Completed_AfterTime();
  void Game_Over() override;
  void After_Time();
  // Turns the extra-life offer down: the restart panel at once.
  void No_Thanks_Btn();
  void Update_GetLife();

  // --- menus ---
  void Show_Menu();
  void Show_ShopMenu();
  void show_ExitScreen();
  void Show_LuckySpinner();
  void Spin_Btn();
  void HideNo_ADS();
  void No_ADS_Btn();
  void GetCrystal_Btn();
  void Hide_GetCrystal();
  void Buy_AllCars_Btn();
  void Hide_Buy_AllCars();
  void ExitBtn();
  void Update_Cash_OnVadio(int _Casss);
  void Pause_Btn();
  // The window or page lost (or regained) focus: leaving during a run pauses it as the pause
  // button does, but asks for no ad; coming back leaves the pause menu up for the player to
  // resume.
  void Focus_Changed(bool has_focus);
  void Resume_Btn();
  void Pause_Btn_Clicked();
  void Exit_Game();
  void Rate_Us();
  void Show_Pop_Up();
  void HidePopUop();
  void Show_VideoConfirmationMenu();
  void Hide_VideoConfirmationMenu();
  void Show_Tutorial_Screen() override;
  void Hide_Tutorial_Screen();
  void StartGame();
  void Hide_ButtonDown();
  void Hide_ButtonUp();

  // --- sound ---
  void Sound_State();
  void Play_BackGround();
  void Pause_BackGround();
  void SoundBtn();
  void SoundBtnClicked();
  void Play_PlayerJump() override;
  void Play_HurdleCollision() override;
  void Play_ZombieAttack() override;
  void Play_ComeDown(int ind) override;
  void Play_Completed();
  void Vib_Btn();
  void Vibraion_State();

  // --- selection ---
  void Show_Animttion_Menu();
  void Show_Texture_Menu();
  void show_PlayerSelectionMenu();
  void Show_Car_SelectioMenu();
  void Unlock_All_ColorsAndAnimations();
  void Update_Cars_Text(int cars);

  // --- currency ---
  void Update_ON() override;
  void Update_Cash();
  void Update_Diamond();
  void Double_DiamondBtn();
  void Double_CashBtn();
  void Get_Reward_OnVideo();
  void Get_Reward_Coins_And_Crystals_OnVideo();
  void watchVideoForSpinnerBtn();
  void Double_Diamond() override;
  void Double_Cash() override;
  void Disable_Rewards();
  void Reward() override;
  void Reward_OnVideo(int cash, int crystals) override;

  bool completed_once() const override { return completedOnce; }
  int& lives_left() override { return lives; }
  // Plays `clip` once on the effects source, unless the sound is switched off.
  void play_effect(const std::string& clip);
  void reduce_life_op() { ReduceLife(); }

 private:
  eng::Routine Loading(int lev);
  eng::Routine Load_After_Time(float timeDelay);
  void show_position(size_t i, bool shown);
  // The pause without its ad (the pause button adds the ad).
  void pause_level();
  void load_now(int index);
  void load_background(int index);
  void add_to_balance(const char* key, int amount);
  void play_random(const std::vector<std::string>& list);
  bool completedOnce = false;
  int minutes = 0;
};

void register_ui_manager(eng::Registry& r);
// The selection menus' fields and operations, in the hub's table.
void describe_ui_manager_selection(eng::TypeBuilder<UIManager>& b);
