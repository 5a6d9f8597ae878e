// The game's feedback: cues drawn and played from what the game does.
#include "screens/feedback.h"

#include <algorithm>
#include <cmath>

#include "core/game_manager.h"
#include "core/keys.h"
#include "platform/anim/tween.h"
#include "platform/render/render.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_world.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

namespace {
constexpr float kFlashSeconds = 0.35f;
constexpr float kFlashAlpha = 0.45f;
constexpr float kShakeSeconds = 0.4f;
// Reduced motion: the hit's outline along the screen's edge, in a soft coral.
constexpr const char* kCalmSprite = "ring_edge";
const eng::Vec3 kCalmColour{0.95f, 0.47f, 0.40f};
constexpr float kCalmAlpha = 0.85f;
constexpr float kCalmSeconds = 1.2f;
constexpr float kShakeUnits = 0.18f;  // the eye's largest swing
constexpr double kGoSeconds = 0.8;
constexpr double kHintSeconds = 2.0;
constexpr float kCuePulse = 0.08f;  // the "Tap to run" cue's swell
constexpr float kCueRate = 5.0f;    // radians a second
}  // namespace

void Feedback::on_created() {
  // The handler holds a Ref rather than this, so a click after the component is gone plays
  // nothing. The scene has one on_click slot, and this assignment replaces what was there.
  scene().ui().on_click = [ref = self_ref(this)](eng::Button&) {
    if (auto* f = ref.get()) f->play(f->clickSound);
  };
}

void Feedback::on_first_frame() {
  // Takes starting values, so the first frame doesn't mistake a saved balance or a game already
  // running for a change.
  was_running = GameManager::gameStart;
  if (auto* ui = UIManager::Instance()) lives = ui->lives;
  if (auto* cam = scene().find_component<eng::Camera>()) camera = cam->self_ref(cam);
  cash = engine().prefs().get_int(keys::Cash, 0);
  diamonds = engine().prefs().get_int(keys::QuillbarDiamond, 0);
}

void Feedback::play(const std::string& clip) {
  if (UIManager* ui = UIManager::Instance(); ui && !clip.empty()) ui->play_effect(clip);
}

void Feedback::on_frame() {
  auto& e = engine();
  const float dt = static_cast<float>(e.time().unscaled_delta_time());

  // The run starts (after the count-down, the tutorial or an extra life).
  const bool running = GameManager::gameStart;
  const bool calm = e.device().reduced_motion;
  if (running && !was_running && goCue) {
    goCue->set_active(true);
    if (!calm) {
      goCue->set_local_scale({0.6f, 0.6f, 1});
      e.scene()->tweens().scale(*goCue, eng::Vec3{1, 1, 1}, 0.25);
    }
    go_left = kGoSeconds;
  }
  was_running = running;
  if (go_left > 0 && (go_left -= dt) <= 0 && goCue) goCue->set_active(false);

  // The run's controls go while the runner dances.
  UIManager* hub = UIManager::Instance();
  if (hub && hub->completed_once())
    for (auto& c : runControls)
      if (c && c->active_self()) c->set_active(false);

  // "Tap to run": the runner stands on a platform with the finger still down (the hop to it
  // stopped the run; a press held through the count-down does nothing at GO), or it is back
  // after a hit. It pulses until the next press.
  if (tapCue) {
    if (holdArea.get() != hold_of_) {
      hold_of_ = holdArea.get();
      eng::HoldArea* h = hold_of_ ? hold_of_->get_component<eng::HoldArea>() : nullptr;
      hold_ = h ? h->self_ref(h) : eng::Ref<eng::HoldArea>();
    }
    eng::HoldArea* hold = hold_.get();
    const bool pressed = hold && hold->pressed();
    PlayerMover* m = PlayerMover::Instance();
    if (m && was_attacked && !m->attcked) after_restart = true;
    if (pressed && !was_pressed) after_restart = false;
    was_attacked = m && m->attcked;
    was_pressed = pressed;
    const bool standing = m && running && !m->attcked && !m->movePlayer && m->grounded;
    const bool show = standing && (pressed || after_restart) && !(hub && hub->completed_once());
    if (show != tapCue->active_self()) tapCue->set_active(show);
    if (show) {
      const float k = 1 + kCuePulse * std::sin(static_cast<float>(e.time().unscaled_time()) * kCueRate);
      tapCue->set_local_scale({k, k, 1});
    }
  }
  if (hint_left > 0 && (hint_left -= dt) <= 0 && lockedHint) lockedHint->set_active(false);

  // A life lost: flash, shake, the heart pops.
  if (auto* ui = UIManager::Instance()) {
    if (lives >= 0 && ui->lives < lives) {
      flash = 1;
      shake = calm ? 0 : 1;
      if (heart && !calm) {
        eng::TweenOptions back;
        back.pingPong = true;
        back.passes = 2;
        e.scene()->tweens().scale(*heart, eng::Vec3{1.6f, 1.6f, 1}, 0.12, back);
      }
    }
    lives = ui->lives;
  }
  if (hitFlash) {
    if (flash > 0) {
      hitFlash->set_active(true);
      if (auto* img = hitFlash->get_component<eng::Image>()) {
        if (calm) {
          // Less motion: no red flash over the view but a soft outline along its edge that
          // fades slowly.
          if (img->sprite != kCalmSprite) {
            img->set_sprite(kCalmSprite);
            img->color = kCalmColour;
          }
          img->alpha = kCalmAlpha * std::min(1.0f, 2.0f * flash);
        } else {
          img->alpha = kFlashAlpha * flash;
        }
      }
      flash = std::max(0.0f, flash - dt / (calm ? kCalmSeconds : kFlashSeconds));
    } else if (hitFlash->active_self()) {
      hitFlash->set_active(false);
    }
  }
  if (eng::Camera* cam = camera.get()) {
    if (shake > 0) {
      // Two unrelated wobbles, fading out: the view trembles rather than sways.
      const float t = static_cast<float>(e.time().unscaled_time());
      const float a = kShakeUnits * shake * shake;
      cam->shake = {a * std::sin(t * 61.0f), a * 0.7f * std::sin(t * 47.0f + 1.3f), a * 0.5f * std::sin(t * 53.0f + 2.1f)};
      shake = std::max(0.0f, shake - dt / kShakeSeconds);
      if (shake == 0) cam->shake = {0, 0, 0};
    }
  }

  // Screens that come up.
  const bool over = gameOverMenu && gameOverMenu->active_in_hierarchy();
  if (over && !over_shown) play(gameOverSound);
  over_shown = over;
  const bool offer = lifeOffer && lifeOffer->active_in_hierarchy();
  if (offer && !offer_shown) play(offerSound);
  offer_shown = offer;

  // Balances that grow: coins ping, diamonds sparkle (read again once something was saved).
  if (balances_.written_since_read(e.prefs())) {
    const int c = e.prefs().get_int(keys::Cash, 0), d = e.prefs().get_int(keys::QuillbarDiamond, 0);
    if (d > diamonds) play(rewardSound);
    else if (c > cash) play(coinSound);
    cash = c;
    diamonds = d;
    balances_.read(e.prefs());
  }
}

void Feedback::Shake_Locked(eng::GameObject& button, int level) {
  play(lockedSound);
  // Says what opens it: the level before.
  if (lockedHint && level > 1) {
    if (auto* t = lockedHint->get_component<eng::Text>()) t->text = "Finish level " + std::to_string(level - 1);
    lockedHint->set_active(true);
    hint_left = kHintSeconds;
  }
  if (engine().device().reduced_motion) return;  // the sound says it; the button stays still
  // A quick wobble about the button's centre: three swings there and back.
  auto& tw = scene().tweens();
  tw.stop_all(button);
  button.set_local_euler({0, 0, -6});
  eng::TweenOptions swing;
  swing.pingPong = true;
  swing.passes = 6;
  swing.onComplete = [ref = button.ref()] {
    if (auto* b = ref.get()) b->set_local_euler({0, 0, 0});
  };
  tw.rotate(button, eng::Axis::Z, 6, 0.05, swing);
}

void register_feedback(eng::Registry& r) {
  r.add<Feedback>("Feedback")
      .field("goCue", &Feedback::goCue)
      .field("hitFlash", &Feedback::hitFlash)
      .field("heart", &Feedback::heart)
      .field("gameOverMenu", &Feedback::gameOverMenu)
      .field("lifeOffer", &Feedback::lifeOffer)
      .field("tapCue", &Feedback::tapCue)
      .field("holdArea", &Feedback::holdArea)
      .field("runControls", &Feedback::runControls)
      .field("lockedHint", &Feedback::lockedHint)
      .field("clickSound", &Feedback::clickSound)
      .field("gameOverSound", &Feedback::gameOverSound)
      .field("offerSound", &Feedback::offerSound)
      .field("rewardSound", &Feedback::rewardSound)
      .field("coinSound", &Feedback::coinSound)
      .field("lockedSound", &Feedback::lockedSound);
}
