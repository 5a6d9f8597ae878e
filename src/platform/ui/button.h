// UI controls that take the pointer. A Button runs onClick when the pointer goes down and
// up over it (it was the top-most target at the press and still is at the release). A
// HoldArea runs onPress when the pointer goes down over it and onRelease when that pointer
// comes up, wherever it is then. Both take the events of their own rect and of any UI
// object below them in the hierarchy (an icon or a label on a button presses the button).
#pragma once
#include <string>
#include <vector>

#include "platform/ui/binding.h"

namespace eng {

class Button : public Component {
 public:
  bool interactable = true;  // a button that is not still takes (and swallows) the pointer
  std::vector<Binding> onClick;
  // A key of the window ("Space") that clicks the button, as a press on it would, while the
  // button is shown and interactable; empty for none.
  std::string key;

  // Runs onClick as a click does; the trace records it.
  void click();
  void set_interactable(bool v) { interactable = v; }
  // Held down by the pointer now (drawn pressed in).
  bool held() const { return held_; }
  void set_held(bool h) { held_ = h; }

  void on_enabled() override;
  void on_disabled() override;

 private:
  bool held_ = false;
};

class HoldArea : public Component {
 public:
  std::vector<Binding> onPress;
  std::vector<Binding> onRelease;

  // Run onPress / onRelease as the pointer does; the trace records them.
  void press();
  void release();
  bool pressed() const { return pressed_; }

  void on_enabled() override;
  void on_disabled() override;

 private:
  bool pressed_ = false;
};

// Registers Button and HoldArea (register_ui_types calls it).
void register_controls(Registry& r);

}  // namespace eng
