// The UI's drawn pieces: images (a sprite by name, a colour, a fill amount) and text labels.
// Changes of picture and label are recorded in the trace. Their rects come from the layout
// (platform/ui/canvas.h); register_ui_types registers every UI component type.
#pragma once
#include <array>
#include <string>

#include "platform/object/component.h"
#include "platform/object/math.h"
#include "platform/object/reflection.h"

namespace eng {

class Image : public Component {
 public:
  std::string sprite;
  Vec3 color{1, 1, 1};
  float alpha = 1.0f;
  float fillAmount = 1.0f;
  bool raycastTarget = true;  // takes pointer events (and keeps them from what lies below)
  // Sets the picture; the trace records the change.
  void set_sprite(const std::string& s);
  void set_fill_amount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }

  void on_enabled() override;
  void on_disabled() override;
};

// Where a label sits in its rect.
enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight
};

template <>
struct EnumNames<TextAnchor> {
  static constexpr std::array<const char*, 9> names{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                    "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                    "LowerLeft",  "LowerCenter",  "LowerRight"};
};

class Text : public Component {
 public:
  std::string text;
  float fontSize = 48;
  Vec3 color{1, 1, 1};
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;  // long lines break at the rect's width rather than running past it
  // Sets the label; the trace records the change.
  void set_text(const std::string& t);
  uint64_t revision() const { return revision_; }

  void on_enabled() override;
  void on_disabled() override;

 private:
  uint64_t revision_ = 0;
};

// Every UI component type: Image, Text, Canvas, RectTransform, Button, HoldArea,
// BoxCollider2D, CircleCollider2D.
void register_ui_types(Registry& r);

}  // namespace eng
