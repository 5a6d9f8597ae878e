// The hub's registration table.
#include "screens/ui_manager.h"

// Each quoted string repeats its member's spelling exactly, zombieAttcked and Vibraion_State
// included. Whatever looks up a field or an operation by name has to use the same spelling, so
// renaming a member here means changing the string, the member and those users together.
void register_ui_manager(eng::Registry& r) {
  r.add<UIManager>("UIManager")
      .field("allScreens", &UIManager::allScreens)
      .field("tutorialScreen", &UIManager::tutorialScreen)
      .field("playerJump", &UIManager::playerJump)
      .field("hurdleCollision", &UIManager::hurdleCollision)
      .field("zombieAttcked", &UIManager::zombieAttcked)
      .field("comeDown", &UIManager::comeDown)
      .field("completed", &UIManager::completed)
      .field("soundButton", &UIManager::soundButton)
      .field("sound_OnState", &UIManager::sound_OnState)
      .field("sound_OffState", &UIManager::sound_OffState)
      .field("vibButton", &UIManager::vibButton)
      .field("vib_OnState", &UIManager::vib_OnState)
      .field("vib_OffState", &UIManager::vib_OffState)
      .op("Show_Only_Menu", &UIManager::Show_Only_Menu)
      .op("Level_Completed", &UIManager::Level_Completed)
      .op("Game_Over", &UIManager::Game_Over)
      .op("Show_Tutorial_Screen", &UIManager::Show_Tutorial_Screen)
      .op("StartGame", &UIManager::StartGame)
      .op("Sound_State", &UIManager::Sound_State)
      .op("Play_BackGround", &UIManager::Play_BackGround)
      .op("Pause_BackGround", &UIManager::Pause_BackGround)
      .op("SoundBtn", &UIManager::SoundBtn)
      .op("SoundBtnClicked", &UIManager::SoundBtnClicked)
      .op("Play_PlayerJump", &UIManager::Play_PlayerJump)
      .op("Play_HurdleCollision", &UIManager::Play_HurdleCollision)
      .op("Play_ZombieAttack", &UIManager::Play_ZombieAttack)
      .op("Play_ComeDown", &UIManager::Play_ComeDown)
      .op("Play_Completed", &UIManager::Play_Completed)
      .op("Vib_Btn", &UIManager::Vib_Btn)
      .op("Vibraion_State", &UIManager::Vibraion_State)
      .check([](UIManager& u, const eng::TypeInfo::Report& report) {
        // An empty comeDown list is accepted, so a UIManager can do without count-down clips
        // altogether. A list that is present but short is reported with its real size: 3 clips
        // give "needs at least 4 count-down clips, has 3", while 4 or more pass. Only the number
        // of entries is tested, not what they hold.
        if (!u.comeDown.empty() && u.comeDown.size() < 4)
          report("comeDown", "needs at least 4 count-down clips, has " + std::to_string(u.comeDown.size()));
      });
}
