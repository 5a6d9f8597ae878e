// The pointer on the UI: hit testing, the frame's input step for buttons and hold areas, and
// where a UI object is on screen (scripts press things by name). Screen pixels, y down.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/input.h"
#include "platform/object/handle.h"
#include "platform/ui/canvas.h"

namespace eng {

class Button;
class HoldArea;

struct UiHit {
  const std::vector<UiNode>* nodes = nullptr;  // the hit canvas's layout
  int index = -1;
  explicit operator bool() const { return nodes != nullptr; }
  const UiNode& node() const { return (*nodes)[index]; }
  // The nearest node from the hit one up its parents with a Button or a HoldArea; -1 if none.
  int control() const;
};

// The input step's UI half: a press picks the control under the pointer, the release clicks
// the button if it is still the one under the pointer and lets go of a held area.
class UiPointer {
 public:
  // `hit_test` finds what is under a screen point in the active scene.
  explicit UiPointer(std::function<UiHit(float x, float y)> hit_test) : hit_test_(std::move(hit_test)) {}
  // Handles one pointer event.
  void handle(const PointerEvent& e);
  Button* pressed_button() const { return pressed_.get(); }
  HoldArea* held_area() const { return held_.get(); }

 private:
  void let_go();
  std::function<UiHit(float, float)> hit_test_;
  Ref<Button> pressed_;
  Ref<HoldArea> held_;
};

}  // namespace eng
