/*
 * Carries out what a click, press or release does: it writes a trace event, then runs the
 * control's list of bindings. Enabling or disabling either control marks the UI as changed.
 */
#include "platform/ui/button.h"

#include "platform/log/trace.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_world.h"

namespace eng {

namespace {

void trace_control(Component& c, const char* ev, const char* what) {
  Trace& t = c.services().trace;
  if (!t.on()) return;
  nlohmann::ordered_json f{{"object", c.object().name()}, {"path", c.object().path()}};
  if (what) f["value"] = what;
  t.emit(ev, std::move(f));
}

}  // namespace

// Does not look at `interactable`; a caller that cares must test it first.
void Button::click() {
  trace_control(*this, "click", nullptr);
  // What the bindings do may remove this button's scene: the hook is taken first.
  auto hook = object().host().ui().on_click;
  run_bindings(onClick, *this, "onClick");
  if (hook) hook(*this);
}

void Button::on_enabled() { mark_ui_changed(*this); }
void Button::on_disabled() { mark_ui_changed(*this); }

void HoldArea::press() {
  // Set before the bindings run, so an operation that asks pressed() sees the new state, and no
  // member is touched after they may have removed this object.
  pressed_ = true;
  trace_control(*this, "hold", "press");
  run_bindings(onPress, *this, "onPress");
}

void HoldArea::release() {
  pressed_ = false;
  trace_control(*this, "hold", "release");
  run_bindings(onRelease, *this, "onRelease");
}

void HoldArea::on_enabled() { mark_ui_changed(*this); }
void HoldArea::on_disabled() { mark_ui_changed(*this); }

void register_controls(Registry& r) {
  // These strings are the names scene files and bindings use, so renaming one breaks existing
  // scenes.
  r.add<Button>("Button")
      .field("interactable", &Button::interactable)
      .field("onClick", &Button::onClick)
      .field("key", &Button::key)
      .op("SetInteractable", &Button::set_interactable);
  r.add<HoldArea>("HoldArea").field("onPress", &HoldArea::onPress).field("onRelease", &HoldArea::onRelease);
}

}  // namespace eng
