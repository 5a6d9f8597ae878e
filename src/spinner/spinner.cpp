#include "spinner/spinner.h"

#include "energy/time_span_energy_bars.h"
#include "platform/anim/animation.h"
#include "platform/scene/engine.h"
#include "spinner/detector.h"

void Spinner::on_created() { instance = self_ref(this); }

void Spinner::on_first_frame() { startRotSpeed = rotSpeed; }

// The button's idle animation stands still while a spin runs: its clips stop where they are,
// and its default clip plays again once the wheel is ready.
void Spinner::set_button_animation(bool on) {
  if (!spinBtn) return;
  auto* anim = spinBtn->get_component<eng::Animation>();
  if (!anim) return;
  if (!on) anim->stop_all();
  else if (!anim->defaultClip.empty()) anim->play(anim->defaultClip);
}

void Spinner::Spin_This() {
  if (!isclickable) return;
  if (!clickable) {
    show_VideoBtn();
    return;
  }
  set_button_animation(false);
  isclickable = false;
  eng::Random& rnd = engine().random();
  accelarationSpeed = rnd.range(5, 7);
  deccelarationSpeed = rnd.range(5, 7);
  maxSpeed = rnd.range(20, 25);
  accelarate = true;
  spin = true;
  rotSpeed = startRotSpeed;
  if (TimeSpanEnergyBars* e = TimeSpanEnergyBars::Instance()) e->ReduceLife();
  Hide_VideoBtn();
  isClickAble(false);
  watchedCounter = 1;
}

void Spinner::on_frame() {
  if (!spin) return;
  const float dt = static_cast<float>(engine().time().delta_time());
  if (accelarate) {
    rotSpeed += accelarationSpeed * dt;
    if (rotSpeed > maxSpeed) {
      accelarate = false;
      deccelarate = true;
    }
  } else if (deccelarate) {
    rotSpeed -= deccelarationSpeed * dt;
    if (rotSpeed < 0.1f) {
      spin = accelarate = deccelarate = false;
      if (Detector* d = aDetector.get()) d->SpinCompleted();
      invoke("MakeEnable", 4.0);
    }
  }
  const eng::Vec3 e = object().local_euler();
  object().set_local_euler({e.x, e.y, e.z - rotSpeed});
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
    Hide_VideoBtn();
  } else {
    if (ifClickAble) ifClickAble->set_active(false);
    clickable = false;
  }
}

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
  startRotSpeed = rotSpeed;
  Spin_This();
}

void SpinBtn::Spin_This() {
  eng::Random& rnd = engine().random();
  accelarationSpeed = rnd.range(8, 11);
  deccelarationSpeed = rnd.range(8, 11);
  maxSpeed = rnd.range(15, 18);
  accelarate = true;
  rotSpeed = startRotSpeed;
}

void SpinBtn::on_frame() {
  const float dt = static_cast<float>(engine().time().delta_time());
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
      invoke("Spin_This", engine().random().range(0.5f, 1.5f));
    }
  }
  const eng::Vec3 e = object().local_euler();
  object().set_local_euler({e.x, e.y, e.z - rotSpeed});
}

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
