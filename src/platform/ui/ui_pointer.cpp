#include "platform/ui/ui_pointer.h"

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/ui_world.h"

namespace eng {

int UiHit::control() const {
  if (!nodes) return -1;
  for (int i = index; i >= 0; i = (*nodes)[i].parent)
    if ((*nodes)[i].button || (*nodes)[i].hold) return i;
  return -1;
}

void UiPointer::let_go() {
  // Let go even if the area was hidden meanwhile: whatever it started must be able to stop.
  if (HoldArea* h = held_.get()) {
    held_ = {};
    h->release();
  }
}

void UiPointer::handle(const PointerEvent& e) {
  if (e.kind == PointerEvent::Move) return;
  if (e.kind == PointerEvent::Down) {
    // A second press without a release (one pointer): the first one ends here.
    let_go();
    if (Button* before = pressed_.get()) before->set_held(false);
    pressed_ = {};
    UiHit hit = hit_test_(e.x, e.y);
    int ctl = hit.control();
    if (ctl < 0) return;
    const UiNode& n = (*hit.nodes)[ctl];
    const auto& life = n.ref.life();
    if (n.button && n.button->interactable) {
      pressed_ = Ref<Button>(life, n.button);
      n.button->set_held(true);
    }
    if (n.hold) {
      held_ = Ref<HoldArea>(life, n.hold);
      n.hold->press();
    }
    return;
  }
  // Up: the release reaches the held area first, then the click (as pointer-up comes before
  // the click it completes).
  Ref<Button> pressed = pressed_;
  pressed_ = {};
  let_go();
  Button* b = pressed.get();
  if (b) b->set_held(false);
  if (!b || !b->interactable || !b->object().active_in_hierarchy()) return;
  UiHit hit = hit_test_(e.x, e.y);
  int ctl = hit.control();
  if (ctl >= 0 && (*hit.nodes)[ctl].button == b) b->click();
}

}  // namespace eng
