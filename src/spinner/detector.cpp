/*
 * Follows the wheel's segments as they touch the pointer and pays out the last one touched. Each
 * contact updates lastTouchObject, which SpinCompleted later reads for the currency and the
 * amount, so the prize depends on the contacts having arrived before the stop. The presentation
 * then runs in two routines, EnableShine for the landing picture and TypeText for the message, and
 * Show_VideoBtn stops both and clears what they left on screen. A segment is expected to hold its
 * picture as child 0 and its amount text as child 1. Diamond and Shine are independent effects
 * that share no state with the rest.
 */
#include "spinner/detector.h"

#include "core/game_context.h"
#include "core/keys.h"
#include "platform/anim/tween.h"
#include "platform/scene/engine.h"
#include "platform/text/numbers.h"
#include "platform/ui/rect_transform.h"

namespace {

eng::GameObject* child(eng::GameObject* o, size_t i) {
  if (!o || i >= o->children().size()) return nullptr;
  return o->children()[i];
}

// A whole decimal number, as a player would write one (spaces around it, a sign).
std::optional<int32_t> parse_amount(std::string_view text) {
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return std::nullopt;
  text = text.substr(b, text.find_last_not_of(" \t") + 1 - b);
  if (text.front() == '+') text.remove_prefix(1);
  return eng::parse_int32(text);
}

}  // namespace

// Arms the skip of one contact; a contact that came before this frame does not use it up.
void Detector::on_first_frame() { firsTime = true; }

// The first contact is swallowed whole: no tick, no preview, and lastTouchObject stays unset. A
// segment lacking a picture or an amount leaves the previous preview in place.
void Detector::on_trigger_enter_2d(const eng::Contact& c) {
  if (firsTime) {
    firsTime = false;
    return;
  }
  if (eng::AudioSource* a = audioSource.get()) a->PlayOneShot(audioClip);
  lastTouchObject = c.other->ref();
  if (eng::GameObject* pic = child(c.other, 0))
    if (auto* img = pic->get_component<eng::Image>(); img && rewardImage) rewardImage->set_sprite(img->sprite);
  if (eng::GameObject* amount = child(c.other, 1))
    if (auto* t = amount->get_component<eng::Text>(); t && rewardText) rewardText->set_text(t->text);
  Resize();
}

// Segments are matched by name, so they need distinct names for just one to grow to 20 by 20 while
// the others go back to 5 by 5.
void Detector::Resize() {
  if (!rewardObjectsParent || !lastTouchObject) return;
  const std::string& current = lastTouchObject->name();
  for (eng::GameObject* seg : rewardObjectsParent->children()) {
    eng::GameObject* pic = child(seg, 0);
    auto* rt = pic ? pic->get_component<eng::RectTransform>() : nullptr;
    if (!rt) continue;
    rt->set_size_delta(seg->name() != current ? eng::Vec2{5, 5} : eng::Vec2{20, 20});
  }
}

// The picture flies and the old message is emptied before the prize is checked, so both happen
// even if nothing is granted. An amount of "50" on a segment tagged "RewardCash" turns a cash
// balance of 100 into 150; any other tag pays diamonds.
void Detector::SpinCompleted() {
  Animate();
  if (eng::Text* t = textComp.get()) {
    t->object().set_active(true);
    // TypeText appends to whatever the label holds, so it must start empty.
    t->set_text("");
  }
  eng::GameObject* won = lastTouchObject.get();
  if (!won) return;
  const bool cash = won->tag() == "RewardCash";
  const char* key = cash ? keys::Cash : keys::QuillbarDiamond;
  eng::GameObject* amount_obj = child(won, 1);
  auto* amount_text = amount_obj ? amount_obj->get_component<eng::Text>() : nullptr;
  const std::string text = amount_text ? amount_text->text : "";
  auto amount = parse_amount(text);
  // A label that is not a number grants nothing and types no message, rather than paying 0.
  if (!amount) {
    engine().log().warning("prize of \"" + won->name() + "\": \"" + text + "\" is not a whole number; nothing granted");
    return;
  }
  eng::PreferenceStore& prefs = engine().prefs();
  prefs.set_int(key, prefs.get_int(key, 0) + *amount);
  message = "Congratulation you won " + text + (cash ? " Cash!!" : " Diamonds!!");
  if (GameHub* ui = game_context().hub.get()) ui->Update_ON();
  start_routine(TypeText());
}

// Launches a copy of the template that grows from a tenth to full size while it travels. Without a
// template it returns early, and then EnableShine is not started either.
void Detector::Animate() {
  if (!animatedImage) return;
  eng::ObjectRef copy = scene().instantiate(animatedImage, animatedImageParent.get());
  if (!copy) return;
  eng::GameObject& c = *copy;
  if (animatedImageFrom) c.set_position(animatedImageFrom->position());
  c.set_local_scale({0.1f, 0.1f, 0});
  if (auto* rt = c.get_component<eng::RectTransform>()) rt->set_size_delta({40, 40});
  if (rewardImageGm)
    if (auto* from = rewardImageGm->get_component<eng::Image>())
      if (auto* img = c.get_component<eng::Image>()) img->set_sprite(from->sprite);
  flying_.push_back(copy);
  // The 1 second wait equals the length of the tweens below, so the copy is removed as it lands;
  // change them together.
  start_routine(EnableShine(1, copy));
  if (animatedImageTo) {
    const eng::Vec3 to = animatedImageTo->position();
    eng::TweenOptions sine;
    sine.ease = eng::Ease::InOutSine;
    scene().tweens().move(c, eng::Axis::X, to.x, 1.0, sine);
    scene().tweens().move(c, eng::Axis::Y, to.y, 1.0, sine);
  }
  eng::TweenOptions linear;
  linear.ease = eng::Ease::Linear;
  scene().tweens().scale(c, eng::Axis::X, 1, 1.0, linear);
  scene().tweens().scale(c, eng::Axis::Y, 1, 1.0, linear);
}

// The reference is taken by value because the routine outlives the call that started it. It is
// tested again after the wait, as the copy may be gone by then.
eng::Routine Detector::EnableShine(float time, eng::ObjectRef gam) {
  co_await eng::wait(time);
  if (gam) {
    gam->set_active(false);
    scene().destroy(gam.get());  // nothing reads the copy again
  }
  if (shine) shine->set_active(true);
  if (rewardImageGm) rewardImageGm->set_active(true);
}

eng::Routine Detector::TypeText() {
  // Typed from its own copy, so a change to `message` meanwhile cannot shift the letters.
  // "Congratulation you won 50 Cash!!" has 32 letters, about 3.2 seconds at 0.1 each.
  const std::string letters = message;
  // Letters as the player sees them: a UTF-8 sequence is one letter.
  for (size_t i = 0; i < letters.size();) {
    size_t n = 1;
    const auto lead = static_cast<unsigned char>(letters[i]);
    // The lead byte gives the sequence length: "é" is C3 A9, and C3 falls in the two-byte range,
    // so both bytes are added in one step.
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    if (eng::Text* t = textComp.get()) t->set_text(t->text + letters.substr(i, n));
    if (eng::AudioSource* a = audioSource.get()) a->PlayOneShot(textClip);
    i += n;
    co_await eng::wait(letterPause);
  }
}

// Stopping the routines keeps TypeText from adding letters to the emptied label and EnableShine
// from switching the shine back on.
void Detector::Show_VideoBtn() {
  stop_all_routines();
  // A picture still in flight would stay where its stopped landing left it.
  for (auto& f : flying_)
    if (f) scene().destroy(f.get());
  flying_.clear();
  if (eng::Text* t = textComp.get()) t->set_text("");
  if (shine) shine->set_active(false);
  if (rewardImageGm) rewardImageGm->set_active(false);
}

// Landed copies stay listed in flying_ until the next Show_VideoBtn, hence the filter.
size_t Detector::flying() const {
  size_t n = 0;
  for (auto& f : flying_)
    if (f && !f->destroyed()) ++n;
  return n;
}

void Diamond::on_enabled() {
  eng::GameObject& o = object();
  eng::TweenOptions up;
  up.ease = eng::Ease::Linear;
  eng::TweenOptions back = up;
  // Equal to the growing time, so shrinking begins as growing ends and the whole pop takes 0.4
  // seconds.
  back.delay = 0.2;
  auto& tw = scene().tweens();
  tw.scale(o, eng::Axis::X, 1.7f, 0.2, up);
  tw.scale(o, eng::Axis::Y, 1.7f, 0.2, up);
  tw.scale(o, eng::Axis::X, 1.0f, 0.2, back);
  tw.scale(o, eng::Axis::Y, 1.0f, 0.2, back);
}

// Leaves the angle alone on its first frame, then adds rotSpeed degrees a second: at 20, a full
// turn takes 18 seconds.
void Shine::on_frame() {
  if (first_) {
    first_ = false;
    return;
  }
  const eng::Vec3 e = object().local_euler();
  object().set_local_euler({e.x, e.y, e.z + rotSpeed * static_cast<float>(engine().time().delta_time())});
}

void register_detector(eng::Registry& r) {
  r.add<Detector>("Detector")
      .field("audioSource", &Detector::audioSource)
      .field("audioClip", &Detector::audioClip)
      .field("textClip", &Detector::textClip)
      .field("animatedImage", &Detector::animatedImage)
      .field("animatedImageParent", &Detector::animatedImageParent)
      .field("animatedImageFrom", &Detector::animatedImageFrom)
      .field("animatedImageTo", &Detector::animatedImageTo)
      .field("shine", &Detector::shine)
      .field("rewardImageGm", &Detector::rewardImageGm)
      .field("rewardText", &Detector::rewardText)
      .field("rewardImage", &Detector::rewardImage)
      .field("rewardObjectsParent", &Detector::rewardObjectsParent)
      .field("lastTouchObject", &Detector::lastTouchObject)
      .field("message", &Detector::message)
      .field("textComp", &Detector::textComp)
      .op("SpinCompleted", &Detector::SpinCompleted)
      .op("Show_VideoBtn", &Detector::Show_VideoBtn)
      .op("Animate", &Detector::Animate)
      .op("Resize", &Detector::Resize);
  // Neither effect registers a field, so their timings are set in code alone.
  r.add<Diamond>("Diamond");
  r.add<Shine>("Shine");
}
