/*
 * Reacts to what the runner touches and how low it falls. A Floor contact reaches PlayerMover as a
 * landing, the first Destination contact completes the level, and a fall below y -5 during a run
 * ends the game.
 */
#include "runner/player.h"

#include "core/game_manager.h"
#include "core/keys.h"
#include "platform/anim/animation.h"
#include "platform/scene/engine.h"
#include "runner/player_mover.h"

void Player::on_enabled() {
  if (eng::GameObject* p = scene().find_with_tag("Player")) player = p->ref();
  playerAttacked = false;
}

void Player::on_trigger_enter(const eng::Contact& c) {
  if (c.tag() == "Floor") {
    if (auto* m = PlayerMover::Instance()) m->Change_Animation_Type(true);
    return;
  }
  if (c.tag() == "Destination" && !once) {
    once = true;
    if (auto* gm = GameManager::Instance()) gm->Level_Completed();
    invoke(&Player::Dance, 1);
    auto& prefs = engine().prefs();
    int done = prefs.get_int(keys::CompletedLeves, keys::fallback::CompletedLeves);
    // Progress grows by one, and only for a level beyond the saved count: with 3 done, build index
    // 4 saves 4, while index 3 again saves nothing.
    if (done < engine().active_build_index()) prefs.set_int(keys::CompletedLeves, done + 1);
  }
}

void Player::on_frame() {
  if (object().position().y < -5.0f && GameManager::gameStart)
    if (auto* gm = GameManager::Instance()) gm->Game_Over();
}

void Player::Dance() {
  // The stored choice counts from 0 and the clips from 1. PlayerMover::play recognises the clip by
  // its "dance" prefix.
  int n = engine().prefs().get_int(keys::Quillbar_Selected, keys::fallback::Quillbar_Selected);
  if (auto* a = object().get_component<eng::Animation>())
    a->play("dance" + std::to_string(static_cast<long long>(n) + 1), eng::Animation::Mode::Layer);
}

void register_player(eng::Registry& r) {
  r.add<Player>("Player")
      .field("once", &Player::once)
      .field("animationType", &Player::animationType)
      .op("Dance", &Player::Dance);
}
