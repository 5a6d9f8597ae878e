#include "platform/input/input.h"

namespace eng {

void Input::process(const std::function<void(const PointerEvent&)>& dispatch) {
  for (const auto& e : queue_) {
    x_ = e.x;
    y_ = e.y;
    if (e.kind == PointerEvent::Down) {
      pressed_ = true;
      held_ = true;
    } else if (e.kind == PointerEvent::Up) {
      if (held_) released_ = true;
      held_ = false;
    }
    if (dispatch) dispatch(e);
  }
  queue_.clear();
  for (auto& k : key_queue_) keys_.insert(k);
  key_queue_.clear();
}

void Input::end_frame() {
  pressed_ = released_ = false;
  keys_.clear();
}

}  // namespace eng
