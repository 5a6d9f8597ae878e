/*
 * Drains the queued events once a frame, pointer first, then keys, then focus, updating the state
 * before each callback so that a handler sees the effect of its own event. end_frame() must
 * follow, or presses, releases and keys leak into the next frame.
 */
#include "platform/input/input.h"

namespace eng {

void Input::process(const std::function<void(const PointerEvent&)>& dispatch,
                    const std::function<void(const std::string&)>& key_dispatch,
                    const std::function<void(bool)>& focus_dispatch) {
  for (const auto& e : queue_) {
    x_ = e.x;
    y_ = e.y;
    if (e.kind == PointerEvent::Down) {
      pressed_ = true;
      held_ = true;
    } else if (e.kind == PointerEvent::Up) {
      // An Up with no Down before it is no release. Down and Up in one frame set both flags and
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
  std::vector<bool> focus;
  focus.swap(focus_queue_);
  for (bool f : focus) {
    if (f == focus_) continue;
    focus_ = f;
    if (focus_dispatch) focus_dispatch(f);
  }
}

void Input::end_frame() {
  pressed_ = released_ = false;
  keys_.clear();
}

}  // namespace eng
