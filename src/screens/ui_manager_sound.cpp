// The hub's sound: the music source, the effects, and the sound and vibration switches.
#include "platform/audio/audio.h"
#include "platform/scene/engine.h"
#include "screens/ui_manager.h"

namespace {
// Finds audio sources by tag at each use, one tag for the music and one for the effects, and plays
// or pauses them according to the game-wide soundOn switch. A scene without a matching source
// stays silent. The first tagged object that has an AudioSource is taken.
eng::AudioSource* source_tagged(eng::Scene& scene, const char* tag) {
  for (eng::GameObject* o : scene.find_all_with_tag(tag))
    if (auto* s = o->get_component<eng::AudioSource>()) return s;
  return nullptr;
}
}  // namespace

void UIManager::Sound_State() {
  if (soundOn) Play_BackGround();
  else Pause_BackGround();
}

void UIManager::Play_BackGround() {
  // Pause, resume and reward code can call this freely, since the switch is tested here.
  if (!soundOn) return;
  if (auto* music = source_tagged(scene(), "BackgroundMusic")) music->Play();
}

void UIManager::Pause_BackGround() {
  if (auto* music = source_tagged(scene(), "BackgroundMusic")) music->Pause();
}

void UIManager::SoundBtn() {
  if (soundOn) {
    soundOn = false;
    if (soundButton) soundButton->set_sprite(sound_OffState);
    Pause_BackGround();
  } else {
    if (soundButton) soundButton->set_sprite(sound_OnState);
    // Must be set before Play_BackGround, which returns at once while soundOn is false.
    soundOn = true;
    Play_BackGround();
  }
}

void UIManager::SoundBtnClicked() {
  soundOn = !soundOn;
  if (soundButton) soundButton->set_sprite(soundOn ? sound_OnState : sound_OffState);
}

void UIManager::play_effect(const std::string& clip) {
  if (!soundOn) return;
  if (auto* fx = source_tagged(scene(), "AudioSource")) fx->PlayOneShot(clip);
}

void UIManager::play_random(const std::vector<std::string>& list) {
  // An empty list has to stop here, as its upper bound below would be -1.
  if (!soundOn || list.empty()) return;
  int i = engine().random().range_int(0, static_cast<int>(list.size()) - 1);
  play_effect(list[static_cast<size_t>(i)]);
}

void UIManager::Play_PlayerJump() { play_random(playerJump); }
void UIManager::Play_HurdleCollision() { play_random(hurdleCollision); }
void UIManager::Play_ZombieAttack() { play_random(zombieAttcked); }

// An index outside comeDown plays nothing.
void UIManager::Play_ComeDown(int ind) {
  if (ind >= 0 && ind < static_cast<int>(comeDown.size())) play_effect(comeDown[static_cast<size_t>(ind)]);
}

void UIManager::Play_Completed() { play_effect(completed); }

void UIManager::Vib_Btn() {
  vibraion_On = !vibraion_On;
  Vibraion_State();
}

void UIManager::Vibraion_State() {
  if (vibButton) vibButton->set_sprite(vibraion_On ? vib_OnState : vib_OffState);
}
