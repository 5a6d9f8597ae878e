// A panel that slides in from outside the screen when it is shown: each frame it covers the
// smooth-step fraction w = 3s² − 2s³ (s = smooth, clamped to 0..1) of what remains, whatever
// the time scale, so a paused game's panels still arrive.
#pragma once
#include <array>

#include "platform/object/reflection.h"
#include "platform/ui/rect_transform.h"

enum class SlideType { FromBottom = 0, FromTop = 1, FromLeft = 2, FromRight = 3 };

template <>
struct eng::EnumNames<SlideType> {
  static constexpr std::array<const char*, 4> names{"FromBottom", "FromTop", "FromLeft", "FromRight"};
};

class UI_SlideIn : public eng::Component {
 public:
  SlideType slideType = SlideType::FromBottom;
  float smooth = 0.2f;

  void on_created() override;
  void on_enabled() override;
  void on_frame() override;

  // Puts the panel off the screen on its side; the frames ease it back to its target.
  void OpenWindow();
  // Sends the panel's target up out of the screen (1.25 screen heights). Only panels that
  // slide vertically follow it; the target stays there until a new scene.
  void CloseWindow();

  eng::Vec2 target() const { return anchoredPosition; }
  eng::Vec2 current() const { return startingPosition; }

 private:
  eng::Ref<eng::RectTransform> rectObject;
  eng::Vec2 anchoredPosition{};
  eng::Vec2 startingPosition{};
};

void register_ui_slide_in(eng::Registry& r);
