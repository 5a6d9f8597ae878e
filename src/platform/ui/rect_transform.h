// Rect layout of UI objects. Each UI object's rect is laid out inside its parent's rect by
// its RectTransform: anchors (fractions of the parent rect), a pivot (fraction of its own
// rect), the pivot's offset from the anchors and a size offset. The layout math works in
// canvas units with y up (anchor 0,0 is the parent's bottom-left corner, a positive
// anchoredPosition.y moves up); the results handed out are screen pixels, y down.
#pragma once
#include <cstdint>

#include "platform/object/component.h"
#include "platform/object/reflection.h"

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  constexpr bool operator==(const Vec2& o) const = default;
};

template <>
struct FieldCodec<Vec2> {
  static constexpr const char* desc = "a list of two numbers";
  static void read(const json& j, Vec2& out, LoadContext& ctx, const std::string& path) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
      return ctx.error(path, std::string("expected ") + desc);
    out = {j[0].get<float>(), j[1].get<float>()};
  }
};

// An axis-aligned rect by its corners (x0 <= x1 and y0 <= y1 unless its size is negative).
struct UiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  float center_x() const { return (x0 + x1) * 0.5f; }
  float center_y() const { return (y0 + y1) * 0.5f; }
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  bool operator==(const UiRect&) const = default;
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};
  Vec2 sizeDelta{100, 100};
  // Each edge laid on the safe area's edge reaches on to the screen's (backdrops, dims and
  // bars that should reach under a notch); only where the parents fill the safe area.
  bool fullBleed = false;

  // Setters for game code: the layout is redone at once rather than next frame.
  void set_anchored_position(Vec2 p);
  void set_size_delta(Vec2 s);
  void set_anchors(Vec2 min, Vec2 max);
  void set_pivot(Vec2 p);

  void on_enabled() override;
  void on_disabled() override;
};

// The rect of `rt` inside `parent` (both in canvas units, y up).
UiRect layout_rect(const UiRect& parent, const RectTransform& rt);

// How many screen pixels one canvas unit is for a screen of `w`×`h` pixels: the reference
// resolution scaled to the width (match 0), to the height (match 1) or between the two
// (a log-space blend, so a match of 0.5 treats a twice-wider screen and a twice-taller one alike).
float canvas_scale_factor(float screen_w, float screen_h, Vec2 reference, float match);
// The scale at which the whole reference resolution fits a `w`×`h` screen: the smaller of
// the width's and the height's (a tall phone then has more room above and below, a wide one
// at the sides, and nothing of the reference layout runs off).
float canvas_expand_factor(float screen_w, float screen_h, Vec2 reference);

// Registers RectTransform (register_ui_types calls it).
void register_rect_transform(Registry& r);

}  // namespace eng
