// Slide-in panels.
#include "screens/ui_slide_in.h"

#include <algorithm>

#include "platform/scene/engine.h"

void UI_SlideIn::on_created() {
  if (auto* rt = object().get_component<eng::RectTransform>()) {
    rectObject = rt->self_ref(rt);
    // Target and current position both begin at the place the scene gave the panel. OpenWindow and
    // on_frame work on these two copies, so they must be filled before either runs.
    startingPosition = anchoredPosition = rt->anchoredPosition;
  }
}

void UI_SlideIn::on_enabled() { OpenWindow(); }

void UI_SlideIn::OpenWindow() {
  const float w = static_cast<float>(engine().device().screen_width);
  const float h = static_cast<float>(engine().device().screen_height);
  switch (slideType) {
    // The offset starts from the current position: with h = 1920 and y = 100, FromBottom gives
    // -2020 and FromTop gives 2020.
    case SlideType::FromBottom: startingPosition.y = -h - startingPosition.y; break;
    case SlideType::FromTop: startingPosition.y = startingPosition.y + h; break;
    case SlideType::FromLeft: startingPosition.x = -w - startingPosition.x; break;
    case SlideType::FromRight: startingPosition.x = startingPosition.x + w; break;
  }
  if (auto* rt = rectObject.get()) rt->set_anchored_position(startingPosition);
}

void UI_SlideIn::CloseWindow() {
  // Only the target moves here; on_frame does the travelling.
  anchoredPosition.y = static_cast<float>(engine().device().screen_height) * 1.25f;
}

void UI_SlideIn::on_frame() {
  // Smooth-step of the weight: s in 0..1 maps to 3s² − 2s³, 0 at 0 and 1 at 1 with flat ends.
  const float s = std::clamp(smooth, 0.0f, 1.0f);
  // The default 0.2 gives w = 0.12 - 0.016 = 0.104, so a gap of 1000 shrinks to 896 in one frame.
  // Without the clamp, 2 would give -4 and drive the panel away from its target.
  const float w = 3 * s * s - 2 * s * s * s;
  switch (slideType) {
    case SlideType::FromLeft:
    case SlideType::FromRight:
      startingPosition.x = anchoredPosition.x * w + startingPosition.x * (1 - w);
      break;
    case SlideType::FromBottom:
    case SlideType::FromTop:
      startingPosition.y = anchoredPosition.y * w + startingPosition.y * (1 - w);
      break;
  }
  // A panel that has arrived is not written again.
  if (auto* rt = rectObject.get(); rt && !(rt->anchoredPosition == startingPosition))
    rt->set_anchored_position(startingPosition);
}

void register_ui_slide_in(eng::Registry& r) {
  r.add<UI_SlideIn>("UI_SlideIn")
      .field("slideType", &UI_SlideIn::slideType)
      .field("smooth", &UI_SlideIn::smooth)
      .check([](UI_SlideIn& s, const eng::TypeInfo::Report& report) {
        // on_created looks on the panel's own object only; without the component rectObject stays
        // empty and nothing moves.
        if (!s.object().get_component<eng::RectTransform>())
          report("", "a slide-in panel needs a RectTransform on its own object");
      })
      .op("OpenWindow", &UI_SlideIn::OpenWindow)
      .op("CloseWindow", &UI_SlideIn::CloseWindow);
}
