/*
 * Turns the events queued since the last input step into the frame's states and passes them on to
 * the callback given for their kind. Pointer events go first, then keys, pads and focus, so a key
 * callback already sees this frame's pointer state. Once the frame has read the states,
 * end_frame() must clear them, or a press would still show in the next one.
 */
#include "platform/input/input.h"

namespace eng {

namespace {
const char* const kPadButtons[] = {"a",          "b",          "x",           "y",            "back",
                                   "guide",      "start",      "leftstick",   "rightstick",   "leftshoulder",
                                   "rightshoulder", "dpup",    "dpdown",      "dpleft",       "dpright"};
const char* const kPadAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

template <size_t N>
std::string joined(const char* const (&names)[N]) {
  std::string out;
  for (const char* n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}
template <size_t N>
bool among(const char* const (&names)[N], const std::string& name) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}
}  // namespace

bool is_pad_button(const std::string& name) { return among(kPadButtons, name); }
bool is_pad_axis(const std::string& name) { return among(kPadAxes, name); }
std::string pad_button_list() { return joined(kPadButtons); }
std::string pad_axis_list() { return joined(kPadAxes); }

void Input::process(const std::function<void(const PointerEvent&)>& dispatch,
                    const std::function<void(const std::string&)>& key_dispatch,
                    const std::function<void(bool)>& focus_dispatch,
                    const std::function<void(const PadEvent&)>& pad_dispatch) {
  for (const auto& e : queue_) {
    x_ = e.x;
    y_ = e.y;
    if (e.kind == PointerEvent::Down) {
      pressed_ = true;
      held_ = true;
    } else if (e.kind == PointerEvent::Up) {
      // An Up with no Down before it is no release; a Down and Up in one batch set both flags and
      // leave held_ false.
      if (held_) released_ = true;
      held_ = false;
    }
    if (dispatch) dispatch(e);
  }
  queue_.clear();
  // The queue is taken first: a binding may queue keys for the next frame.
  std::vector<std::string> keys;
  keys.swap(key_queue_);
  for (auto& k : keys) {
    keys_.insert(k);
    if (key_dispatch) key_dispatch(k);
  }
  std::vector<PadEvent> pads;
  pads.swap(pad_queue_);
  // Without a callback the pad events are dropped, as no state keeps them.
  if (pad_dispatch)
    for (auto& p : pads) pad_dispatch(p);
  std::vector<bool> focus;
  focus.swap(focus_queue_);
  for (bool f : focus) {
    if (f == focus_) continue;
    focus_ = f;
    if (focus_dispatch) focus_dispatch(f);
  }
}

void Input::end_frame() {
  // held_, the position and focus_ carry over to the next frame.
  pressed_ = released_ = false;
  keys_.clear();
}

}  // namespace eng
