// Menus by keys and game pad: the arrows (and the pad's d-pad) move a focus between the
// buttons of the shown screen in reading order, Enter (and the pad's A) presses the focused
// one; a press of the pointer hides the focus until the arrows bring it back. A button is
// passed by where a press at its centre would not reach it (hidden, covered, off screen, not
// interactable) and where the game says it looks locked. The game pad also holds the screen's
// hold area (a shoulder or trigger held, or the left stick pushed), A is Space (the jump)
// where a button has that key and presses the focus elsewhere, B is Escape, Start pauses a
// run as losing the focus does (and in the pause resumes, as Escape does), and a pad pulled out pauses it too.
#pragma once
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/object/handle.h"
#include "platform/ui/canvas.h"

namespace eng {

class Engine;
class Button;
class HoldArea;

enum class FocusMove { Up, Down, Left, Right };

// The buttons the focus can rest on, in reading order (rows from the top, each from the left).
std::vector<Button*> focusable_buttons(Engine& engine);
// Moves the focus (shows it first where it was hidden); false when no button can take it.
bool move_ui_focus(Engine& engine, FocusMove m);
// Presses the focused button when the focus is shown and the button can still take it.
bool press_ui_focus(Engine& engine);
// Hides the focus (a press of the pointer).
void hide_ui_focus(Engine& engine);
// The focused button's node in the shown layout while the focus is shown (the ring is drawn
// around it), else null.
const UiNode* shown_ui_focus(Engine& engine);

// A key at the input step: the arrows move the focus, Enter presses it; any other key (and
// Enter with no focus shown) is a button's shortcut (press_ui_key).
void handle_ui_key(Engine& engine, const std::string& key);

// The pad at the input step.
class UiPad {
 public:
  explicit UiPad(Engine& engine) : engine_(engine) {}
  void handle(const PadEvent& e);

 private:
  void hold(const std::string& source, bool on);
  Engine& engine_;
  std::vector<std::string> holding_;  // shoulders, triggers, the stick: what holds the area now
  Ref<HoldArea> held_;
  float stick_x_ = 0, stick_y_ = 0;
};

}  // namespace eng
