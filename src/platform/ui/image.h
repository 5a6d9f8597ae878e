// The UI's data model as far as the game reaches it now: images (a sprite by name, a colour,
// a fill amount) and text labels. Changes are recorded in the trace.
#pragma once
#include <string>

#include "platform/object/component.h"
#include "platform/object/math.h"

namespace eng {

class Image : public Component {
 public:
  std::string sprite;
  Vec3 color{1, 1, 1};
  float alpha = 1.0f;
  float fillAmount = 1.0f;
  // Sets the picture; the trace records the change.
  void set_sprite(const std::string& s);
  void set_fill_amount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
};

class Text : public Component {
 public:
  std::string text;
  float fontSize = 48;
  Vec3 color{1, 1, 1};
  // Sets the label; the trace records the change.
  void set_text(const std::string& t);
  uint64_t revision() const { return revision_; }

 private:
  uint64_t revision_ = 0;
};

class Registry;
void register_ui_types(Registry& r);

}  // namespace eng
