// The pointer on the UI: hit testing, the frame's input step for buttons and hold areas, and
// where a UI object is on screen (scripts press things by name). Screen pixels, y down.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/input.h"
#include "platform/object/handle.h"
#include "platform/ui/canvas.h"

namespace eng {

class Engine;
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

// The top-most shown raycast target at screen point (x, y) in the active scene.
UiHit ui_hit_test(Engine& engine, float x, float y);

// The centre (screen pixels) of the top-most shown UI object called `name`: an object's name,
// or a path "A/B/C" of names matching the end of the object's path.
std::optional<std::pair<float, float>> locate_ui(Engine& engine, const std::string& name);

// The input step's UI half: a press picks the control under the pointer, the release clicks
// the button if it is still the one under the pointer and lets go of a held area.
class UiPointer {
 public:
  explicit UiPointer(Engine& engine) : engine_(engine) {}
  // Handles one pointer event.
  void handle(const PointerEvent& e);
  Button* pressed_button() const { return pressed_.get(); }
  HoldArea* held_area() const { return held_.get(); }

 private:
  void let_go();
  Engine& engine_;
  Ref<Button> pressed_;
  Ref<HoldArea> held_;
};

// A key at the input step: clicks the top-most shown, interactable button whose key it is.
// True when one was clicked.
bool press_ui_key(Engine& engine, const std::string& key);

// Sets engine.ui_dispatch and ui_key_dispatch so that the frame's input step runs the UI
// controls.
void install_ui(Engine& engine);

}  // namespace eng
