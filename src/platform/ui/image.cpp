#include "platform/ui/image.h"

#include "platform/scene/engine.h"

namespace eng {

void Image::set_sprite(const std::string& s) {
  if (s == sprite) return;
  sprite = s;
  Trace& t = engine().trace();
  if (t.on()) t.emit("sprite", {{"object", object().name()}, {"path", object().path()}, {"value", s}});
}

void Text::set_text(const std::string& s) {
  if (s == text) return;
  text = s;
  ++revision_;
  Trace& t = engine().trace();
  if (t.on()) t.emit("text", {{"object", object().name()}, {"path", object().path()}, {"value", s}});
}

void register_ui_types(Registry& r) {
  r.add<Image>("Image")
      .field("sprite", &Image::sprite)
      .field("color", &Image::color)
      .field("alpha", &Image::alpha)
      .field("fillAmount", &Image::fillAmount);
  r.add<Text>("Text").field("text", &Text::text).field("fontSize", &Text::fontSize).field("color", &Text::color);
}

}  // namespace eng
