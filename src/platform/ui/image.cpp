/*
 * Stores new pictures and labels, traces them, and registers the UI component types. Both setters
 * ignore a value equal to the current one, so the trace holds real changes only. They don't mark
 * the UI changed, since the canvas layout reads neither sprite nor text; showing or hiding a
 * component does, because that decides what a layout node holds.
 */
#include "platform/ui/image.h"

#include "platform/log/trace.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_world.h"

namespace eng {

void Image::set_sprite(const std::string& s) {
  if (s == sprite) return;
  sprite = s;
  Trace& t = services().trace;
  if (t.on()) t.emit("sprite", {{"object", object().name()}, {"path", object().path()}, {"value", s}});
}

void Image::on_enabled() { mark_ui_changed(*this); }
void Image::on_disabled() { mark_ui_changed(*this); }

void Text::set_text(const std::string& s) {
  if (s == text) return;
  text = s;
  // Goes up only when the label really differs; code that writes the field directly leaves both
  // the revision and the trace untouched.
  ++revision_;
  Trace& t = services().trace;
  if (t.on()) t.emit("text", {{"object", object().name()}, {"path", object().path()}, {"value", s}});
}

void Text::on_enabled() { mark_ui_changed(*this); }
void Text::on_disabled() { mark_ui_changed(*this); }

void register_ui_types(Registry& r) {
  register_collider2d_types(r);
  r.add<Image>("Image")
      .field("sprite", &Image::sprite).sprites()
      .field("color", &Image::color)
      .field("alpha", &Image::alpha)
      .field("fillAmount", &Image::fillAmount)
      .field("raycastTarget", &Image::raycastTarget);
  r.add<Text>("Text")
      .field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("wrap", &Text::wrap);
  register_canvas(r);
  register_rect_transform(r);
  register_controls(r);
}

}  // namespace eng
