/*
 * Joins the engine's pointer, key and pad hooks to the UI of the current scene, and finds or
 * presses UI nodes by name or key. The scene is asked for again on each call, so the hooks keep
 * working when it changes; without one, lookups find nothing. Searches run from the last canvas
 * and last node backwards, so the later of two matches wins.
 */
#include "platform/scene/active_ui.h"

#include <memory>

#include "platform/scene/engine.h"
#include "platform/scene/ui_focus.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_world.h"

namespace eng {

std::vector<Canvas*> shown_canvases(Engine& engine) {
  Scene* s = engine.scene();
  if (!s) return {};
  return s->ui().shown_canvases();
}

// Picks the overload that takes a device; it does not call itself.
UiRect safe_screen_rect(Engine& engine) { return safe_screen_rect(engine.device()); }

float banner_strip_height(Engine& engine) { return banner_strip_height(engine.device()); }

UiRect ui_rect_below_banners(Engine& engine) {
  return ui_rect_below_banners(engine.device(), engine.ad_simulation().banner_count());
}

UiHit ui_hit_test(Engine& engine, float x, float y) {
  Scene* s = engine.scene();
  return s ? s->ui().hit_test(x, y) : UiHit{};
}

namespace {

// Empty parts are kept: "a//b" gives "a", "", "b", and an empty path gives one empty name.
// locate_ui() relies on this to refuse such paths.
std::vector<std::string> split_names(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Does the object's path end with these names?
bool path_ends_with(const GameObject* o, const std::vector<std::string>& names) {
  // Compares from the last name upwards through the parents, so "Menu/Play" matches
  // Root/Menu/Play. Running out of parents before names is a mismatch.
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

bool press_ui_key(Engine& engine, const std::string& key) {
  // An empty key would equal that of a button with no key set.
  if (key.empty()) return false;
  auto canvases = shown_canvases(engine);
  for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
    const std::vector<UiNode>& nodes = (*c)->layout();
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n)
      if (n->button && n->ref && n->button->key == key && n->button->interactable) {
        // Returns straight after the click, as its handler may change the layout that `nodes`
        // refers to.
        n->button->click();
        return true;
      }
  }
  return false;
}

// The handlers hold UiPointer and UiPad by shared_ptr, so their state lasts from one event to the
// next and copies of a hook share it. The engine is captured by reference and must outlive the
// hooks.
void install_ui(Engine& engine) {
  auto pointer = std::make_shared<UiPointer>([&engine](float x, float y) { return ui_hit_test(engine, x, y); });
  engine.ui_dispatch = [pointer, &engine](const PointerEvent& e) {
    if (e.kind == PointerEvent::Down) hide_ui_focus(engine);  // the pointer took over
    pointer->handle(e);
  };
  engine.ui_key_dispatch = [&engine](const std::string& key) { handle_ui_key(engine, key); };
  auto pad = std::make_shared<UiPad>(engine);
  engine.ui_pad_dispatch = [pad](const PadEvent& e) { pad->handle(e); };
}

}  // namespace eng
