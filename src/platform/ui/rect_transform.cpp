/*
 * Computes where a rect lies inside its parent and how many pixels a canvas unit takes, and checks
 * the anchor values. Canvas calls these functions while it rebuilds its layout. The setters store
 * their values as given and mark the UI changed, which makes the next Canvas::layout call rebuild
 * even within the same frame; a field written directly shows up only with a later rebuild.
 */
#include "platform/ui/rect_transform.h"

#include <cmath>

#include "platform/ui/ui_world.h"

namespace eng {


void RectTransform::set_anchored_position(Vec2 p) {
  anchoredPosition = p;
  mark_ui_changed(*this);
}

void RectTransform::set_size_delta(Vec2 s) {
  sizeDelta = s;
  mark_ui_changed(*this);
}

void RectTransform::set_anchors(Vec2 min, Vec2 max) {
  anchorMin = min;
  anchorMax = max;
  mark_ui_changed(*this);
}

void RectTransform::set_pivot(Vec2 p) {
  pivot = p;
  mark_ui_changed(*this);
}

void RectTransform::on_enabled() { mark_ui_changed(*this); }
void RectTransform::on_disabled() { mark_ui_changed(*this); }

UiRect layout_rect(const UiRect& parent, const RectTransform& rt) {
  const float pw = parent.width(), ph = parent.height();
  // The anchors' corners in the parent; apart they stretch the rect with the parent.
  const float ax0 = parent.x0 + rt.anchorMin.x * pw, ax1 = parent.x0 + rt.anchorMax.x * pw;
  const float ay0 = parent.y0 + rt.anchorMin.y * ph, ay1 = parent.y0 + rt.anchorMax.y * ph;
  // The size offset adds to the span between the anchors. With anchors.x 0 and 1, a parent from 0
  // to 1000, pivot.x 0.5 and sizeDelta.x -100, w is 900, px is 500 and the rect runs from 50 to
  // 950. With both anchors equal the span is 0 and sizeDelta is the size itself.
  const float w = (ax1 - ax0) + rt.sizeDelta.x;
  const float h = (ay1 - ay0) + rt.sizeDelta.y;
  // The pivot sits at the anchors' reference point (between them, by the pivot) plus the offset.
  const float px = ax0 + (ax1 - ax0) * rt.pivot.x + rt.anchoredPosition.x;
  const float py = ay0 + (ay1 - ay0) * rt.pivot.y + rt.anchoredPosition.y;
  UiRect r;
  r.x0 = px - w * rt.pivot.x;
  r.y0 = py - h * rt.pivot.y;
  r.x1 = r.x0 + w;
  r.y1 = r.y0 + h;
  return r;
}

float canvas_scale_factor(float screen_w, float screen_h, Vec2 reference, float match) {
  // A size of zero or less has no usable logarithm or ratio; 1 also keeps the scale nonzero for
  // Canvas::rebuild, which divides by it.
  if (screen_w <= 0 || screen_h <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
  const float lw = std::log2(screen_w / reference.x);
  const float lh = std::log2(screen_h / reference.y);
  // With twice the reference width and half its height, lw is 1 and lh is -1, so match 0.5 gives
  // 2^0 = 1.
  return std::exp2(lw + (lh - lw) * match);
}

float canvas_expand_factor(float screen_w, float screen_h, Vec2 reference) {
  if (screen_w <= 0 || screen_h <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
  return std::min(screen_w / reference.x, screen_h / reference.y);
}

void register_rect_transform(Registry& r) {
  r.add<RectTransform>("RectTransform")
      .field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .field("sizeDelta", &RectTransform::sizeDelta)
      .field("fullBleed", &RectTransform::fullBleed)
      .check([](RectTransform& t, const TypeInfo::Report& report) {
        // NaN fails both comparisons, so it is reported as well.
        auto fraction = [](float v) { return v >= 0 && v <= 1; };
        if (!fraction(t.anchorMin.x) || !fraction(t.anchorMin.y))
          report("anchorMin", "anchors are fractions of the parent rect: each between 0 and 1");
        if (!fraction(t.anchorMax.x) || !fraction(t.anchorMax.y))
          report("anchorMax", "anchors are fractions of the parent rect: each between 0 and 1");
        if (t.anchorMin.x > t.anchorMax.x || t.anchorMin.y > t.anchorMax.y)
          report("anchorMax", "must not be left of or below anchorMin");
      });
}

}  // namespace eng
