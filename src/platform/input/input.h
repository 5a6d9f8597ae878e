// Pointer (mouse or first finger), keys, game pads and the window's focus, fed as events by
// the window, the page or the script and turned into per-frame states at the input step of
// the frame.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace eng {

struct PointerEvent {
  enum Kind { Down, Up, Move } kind;
  float x, y;  // screen pixels, origin top left
};

// A game pad's button, axis or connection. Buttons and axes go by the game-controller names
// (a, b, x, y, back, guide, start, leftstick, rightstick, leftshoulder, rightshoulder, dpup,
// dpdown, dpleft, dpright; leftx, lefty, rightx, righty, lefttrigger, righttrigger).
struct PadEvent {
  enum Kind { ButtonDown, ButtonUp, Axis, Added, Removed } kind;
  std::string name;  // the button or axis
  float value = 0;   // an axis: -1 to 1 (triggers 0 to 1)
};
bool is_pad_button(const std::string& name);
bool is_pad_axis(const std::string& name);
std::string pad_button_list();  // "a, b, ..." for messages
std::string pad_axis_list();

class Input {
 public:
  // --- fed by the window backend or the script, any time before the frame's input step ---
  void push_pointer(PointerEvent e) { queue_.push_back(e); }
  void push_key(const std::string& key) { key_queue_.push_back(key); }
  // The game's window (or page) lost or regained the player's attention.
  void push_focus(bool has_focus) { focus_queue_.push_back(has_focus); }
  void push_pad(PadEvent e) { pad_queue_.push_back(std::move(e)); }

  // --- frame states, valid from the input step to the end of the frame ---
  bool pointer_pressed_this_frame() const { return pressed_; }
  bool pointer_released_this_frame() const { return released_; }
  bool pointer_held() const { return held_; }
  float pointer_x() const { return x_; }
  float pointer_y() const { return y_; }
  bool key_pressed(const std::string& key) const { return keys_.count(key) > 0; }
  bool has_focus() const { return focus_; }

  // The input step: hands every queued pointer event to `dispatch` (the UI's hit testing)
  // in order, then every queued key to `key_dispatch`, then every pad event to
  // `pad_dispatch`, then every change of focus (a repeat of the current state is dropped) to
  // `focus_dispatch`, and sets the frame states.
  void process(const std::function<void(const PointerEvent&)>& dispatch,
               const std::function<void(const std::string&)>& key_dispatch = {},
               const std::function<void(bool)>& focus_dispatch = {},
               const std::function<void(const PadEvent&)>& pad_dispatch = {});
  // Clears the per-frame states.
  void end_frame();
  // While the game is held (a full-screen ad covers it), focus changes only queue up: of
  // those, the last one stands (a focus lost and regained under the ad never reaches the game).
  void settle_focus() {
    if (focus_queue_.size() > 1) focus_queue_.erase(focus_queue_.begin(), focus_queue_.end() - 1);
  }

 private:
  std::vector<PointerEvent> queue_;
  std::vector<std::string> key_queue_;
  std::vector<bool> focus_queue_;
  std::vector<PadEvent> pad_queue_;
  bool focus_ = true;
  std::set<std::string> keys_;
  bool pressed_ = false, released_ = false, held_ = false;
  float x_ = 0, y_ = 0;
};

}  // namespace eng
