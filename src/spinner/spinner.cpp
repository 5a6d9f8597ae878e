/*
 * Runs the wheel from the press to the prize. Spin_This starts the ramp, on_frame advances it and
 * turns the object, and on the stopping frame the Detector is told to pay out. The wheel becomes
 * ready again 4 seconds later through MakeEnable, while permission for another spin comes
 * separately through isClickAble. SpinBtn uses the same ramp without either gate and restarts
 * itself.
 */
#include "spinner/spinner.h"

#include "platform/anim/animation.h"
#include "platform/scene/engine.h"
#include "spinner/detector.h"

void Spinner::on_created() { instance = self_ref(this); }

void SpinRamp::start(eng::Random& rnd, float rate_lo, float rate_hi, float top_lo, float top_hi) {
  accelarationSpeed = rnd.range(rate_lo, rate_hi);
  deccelarationSpeed = rnd.range(rate_lo, rate_hi);
  maxSpeed = rnd.range(top_lo, top_hi);
  accelarate = true;
  rotSpeed = startRotSpeed;
}

// Rising from 5 to a top of 20 at a rate of 5 takes about 3 seconds, and falling back about 4.
// Passing the top only switches the phase; slowing begins on the next frame. Both flags are
// cleared at rest, so a stop is reported once.
bool SpinRamp::step(float dt) {
  if (accelarate) {
    rotSpeed += accelarationSpeed * dt;
    if (rotSpeed > maxSpeed) {
      accelarate = false;
      deccelarate = true;
    }
  } else if (deccelarate) {
    rotSpeed -= deccelarationSpeed * dt;
    if (rotSpeed < 0.1f) {
      accelarate = deccelarate = false;
      return true;
    }
  }
  return false;
}

// Kept apart because each spin overwrites rotSpeed; without it the next one would start from the
// leftover below 0.1.
void Spinner::on_first_frame() { ramp.startRotSpeed = ramp.rotSpeed; }

// The button's idle animation stands still while a spin runs: its clips stop where they are,
// and its default clip plays again once the wheel is ready.
void Spinner::set_button_animation(bool on) {
  if (!spinBtn) return;
  auto* anim = spinBtn->get_component<eng::Animation>();
  if (!anim) return;
  if (!on) anim->stop_all();
  else if (!anim->defaultClip.empty()) anim->play(anim->defaultClip);
}

// Presses during a spin or the wait after it are ignored. A ready wheel without permission shows
// the video buttons instead.
void Spinner::Spin_This() {
  if (!isclickable) return;
  if (!clickable) {
    show_VideoBtn();
    return;
  }
  set_button_animation(false);
  isclickable = false;
  ramp.start(engine().random(), 5, 7, 20, 25);
  spin = true;
  if (SpinEnergy* e = game_context().energy.get()) e->ReduceLife();
  Hide_VideoBtn();
  isClickAble(false);
  // One watched video is enough for the next spin: Video_Watched takes this from 1 to 0.
  watchedCounter = 1;
}

void Spinner::on_frame() {
  if (!spin) return;
  if (ramp.step(static_cast<float>(engine().time().delta_time()))) {
    // Cleared first so the prize is paid once; the turn below still runs on this frame, by the
    // small leftover speed.
    spin = false;
    if (Detector* d = aDetector.get()) d->SpinCompleted();
    invoke(&Spinner::MakeEnable, 4.0);
  }
  const eng::Vec3 e = object().local_euler();
  object().set_local_euler({e.x, e.y, e.z - ramp.rotSpeed});
}

void Spinner::MakeEnable() {
  set_button_animation(true);
  isclickable = true;
}

void Spinner::isClickAble(bool clkable) {
  if (clkable) {
    clickable = true;
    Hide_VideoBtn();
    if (ifClickAble) ifClickAble->set_active(true);
  } else {
    if (ifClickAble) ifClickAble->set_active(false);
    clickable = false;
  }
}

// Also clears the previous prize from the screen through the Detector.
void Spinner::show_VideoBtn() {
  if (watchBtn) watchBtn->set_active(true);
  if (videoBtn) videoBtn->set_active(true);
  if (Detector* d = aDetector.get()) d->Show_VideoBtn();
}

void Spinner::Hide_VideoBtn() {
  if (watchBtn) watchBtn->set_active(false);
  if (videoBtn) videoBtn->set_active(false);
}

void Spinner::Video_Watched() {
  watchedCounter -= 1;
  if (watchedCounter <= 0) isClickAble(true);
}

// --- the decorative twin -----------------------------------------------------------------

void SpinBtn::on_first_frame() {
  // Must precede Spin_This, which copies the start speed into the ramp.
  ramp.startRotSpeed = ramp.rotSpeed;
  Spin_This();
}

void SpinBtn::Spin_This() { ramp.start(engine().random(), 8, 11, 15, 18); }

// Each stop schedules the next burst after a random 0.5 to 1.5 seconds.
void SpinBtn::on_frame() {
  if (ramp.step(static_cast<float>(engine().time().delta_time())))
    invoke(&SpinBtn::Spin_This, engine().random().range(0.5f, 1.5f));
  const eng::Vec3 e = object().local_euler();
  object().set_local_euler({e.x, e.y, e.z - ramp.rotSpeed});
}

// `clickable` can be set by the scene; `isclickable` is not registered, so a wheel starts out
// ready.
void register_spinner(eng::Registry& r) {
  r.add<Spinner>("Spinner")
      .field("spinBtn", &Spinner::spinBtn)
      .field("watchBtn", &Spinner::watchBtn)
      .field("videoBtn", &Spinner::videoBtn)
      .field("ifClickAble", &Spinner::ifClickAble)
      .field("aDetector", &Spinner::aDetector)
      .field("clickable", &Spinner::clickable)
      .op("Spin_This", &Spinner::Spin_This)
      .op("isClickAble", &Spinner::isClickAble)
      .op("Video_Watched", &Spinner::Video_Watched)
      .op("show_VideoBtn", &Spinner::show_VideoBtn)
      .op("Hide_VideoBtn", &Spinner::Hide_VideoBtn)
      .op("MakeEnable", &Spinner::MakeEnable);
  r.add<SpinBtn>("SpinBtn").op("Spin_This", &SpinBtn::Spin_This);
}
