/*
 * Turns pointer events and key names into presses, holds and clicks on UI controls. A press finds
 * the hit node's nearest control and remembers it; the release ends the hold, then clicks if the
 * pointer is still over the same button. Lookups by name or key walk canvases and nodes from last
 * to first, so within a canvas the one drawn later wins. install_ui connects all this to the
 * engine's dispatch hooks.
 */
#include "platform/ui/ui_pointer.h"

#include <memory>

#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_focus.h"
#include "platform/ui/ui_world.h"

namespace eng {

int UiHit::control() const {
  if (!nodes) return -1;
  // Climbs from the hit node to its nearest ancestor with a control, so a press on an icon inside
  // a button counts for the button. It ends because the canvas node's parent is -1.
  for (int i = index; i >= 0; i = (*nodes)[i].parent)
    if ((*nodes)[i].button || (*nodes)[i].hold) return i;
  return -1;
}

UiHit ui_hit_test(Engine& engine, float x, float y) {
  Scene* s = engine.scene();
  return s ? s->ui().hit_test(x, y) : UiHit{};
}

namespace {

std::vector<std::string> split_names(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    // Empty pieces are kept: "a//b" gives "a", "", "b", and an empty path gives one empty name,
    // which lets locate_ui refuse both.
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Does the object's path end with these names?
bool path_ends_with(const GameObject* o, const std::vector<std::string>& names) {
  // Compares from the last name upwards, so "Shop/Buy" matches any Buy directly under a Shop,
  // whatever lies above.
  for (auto n = names.rbegin(); n != names.rend(); ++n, o = o->parent())
    if (!o || o->name() != *n) return false;
  return true;
}

}  // namespace

std::optional<std::pair<float, float>> locate_ui(Engine& engine, const std::string& name) {
  std::vector<std::string> names = split_names(name);
  for (auto& n : names)
    if (n.empty()) return std::nullopt;
  auto canvases = shown_canvases(engine);
  for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
    const std::vector<UiNode>& nodes = (*c)->layout();
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n)
      if (n->ref && path_ends_with(n->object, names)) return std::make_pair(n->rect.center_x(), n->rect.center_y());
  }
  return std::nullopt;
}

void UiPointer::let_go() {
  // Let go even if the area was hidden meanwhile: whatever it started must be able to stop.
  if (HoldArea* h = held_.get()) {
    // Cleared before the call, so a release that leads back here finds nothing held and can't
    // release twice.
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
    UiHit hit = ui_hit_test(engine_, e.x, e.y);
    int ctl = hit.control();
    if (ctl < 0) return;
    const UiNode& n = (*hit.nodes)[ctl];
    const auto& life = n.ref.life();
    // A button that isn't interactable still counts as the control found, so the press doesn't
    // pass on to an ancestor. A HoldArea on the same node starts either way.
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
  // Checked again at release, since the button may have gone, been disabled or been hidden since
  // the press.
  if (!b || !b->interactable || !b->object().active_in_hierarchy()) return;
  UiHit hit = ui_hit_test(engine_, e.x, e.y);
  int ctl = hit.control();
  if (ctl >= 0 && (*hit.nodes)[ctl].button == b) b->click();
}

bool press_ui_key(Engine& engine, const std::string& key) {
  if (key.empty()) return false;
  auto canvases = shown_canvases(engine);
  for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
    const std::vector<UiNode>& nodes = (*c)->layout();
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n)
      if (n->button && n->ref && n->button->key == key && n->button->interactable) {
        // Return right after the click: its handler may cause a layout rebuild, which clears the
        // list being walked.
        n->button->click();
        return true;
      }
  }
  return false;
}

void install_ui(Engine& engine) {
  // The closure shares ownership of the pointer, which keeps the pressed and held controls from
  // one event to the next.
  auto pointer = std::make_shared<UiPointer>(engine);
  engine.ui_dispatch = [pointer, &engine](const PointerEvent& e) {
    if (e.kind == PointerEvent::Down) hide_ui_focus(engine);  // the pointer took over
    pointer->handle(e);
  };
  engine.ui_key_dispatch = [&engine](const std::string& key) { handle_ui_key(engine, key); };
  auto pad = std::make_shared<UiPad>(engine);
  engine.ui_pad_dispatch = [pad](const PadEvent& e) { pad->handle(e); };
}

}  // namespace eng
