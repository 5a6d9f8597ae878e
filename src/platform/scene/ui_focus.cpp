/*
 * Keeps a focus on one button of the current scene, held in its UiWorld as a button reference and
 * a shown flag. Moving, pressing and looking up the ring each rebuild the list of reachable
 * buttons from the layout, so a button covered or locked since the last move is neither pressed
 * nor ringed. Hiding clears only the flag, which lets the next move bring the focus back where it
 * was. Keys and pad events end in these same calls, while the pad also tracks which inputs are
 * holding the screen's hold area.
 */
#include "platform/scene/ui_focus.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/active_ui.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_pointer.h"
#include "platform/ui/ui_world.h"

namespace eng {

namespace {

// Points into a canvas's layout rather than copying the node, so a candidate is for use within the
// call that built the list.
struct Candidate {
  const UiNode* node;
  Button* button;
};

// Would a press at the button's centre reach it?
bool reachable(Engine& engine, const UiNode& n) {
  if (!n.button || !n.ref || !n.button->interactable || !n.object->active_in_hierarchy()) return false;
  const UiRect b = n.bounds();
  const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  const auto& dev = engine.device();
  // Only the centre has to be on screen: a button from x -30 to 50 has its centre at 10 and still
  // counts.
  if (b.x1 - b.x0 < 1 || b.y1 - b.y0 < 1 || cx < 0 || cy < 0 || cx > static_cast<float>(dev.screen_width) ||
      cy > static_cast<float>(dev.screen_height))
    return false;
  UiHit hit = ui_hit_test(engine, cx, cy);
  int ctl = hit.control();
  // Compares the button, not the node, so a hit on another node carrying the same button counts
  // too.
  return ctl >= 0 && (*hit.nodes)[ctl].button == n.button;
}

std::vector<Candidate> candidates(Engine& engine) {
  std::vector<Candidate> out;
  for (Canvas* c : shown_canvases(engine))
    for (const UiNode& n : c->layout()) {
      if (!reachable(engine, n)) continue;
      // The hook is optional; with none set, no button is passed over as locked.
      if (engine.ui_looks_locked && engine.ui_looks_locked(*n.button)) continue;
      out.push_back({&n, n.button});
    }
  // Reading order: rows from the top (centres within half the lower one's height share a
  // row), each row from the left.
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    const UiRect ra = a.node->bounds(), rb = b.node->bounds();
    const float ya = (ra.y0 + ra.y1) / 2, yb = (rb.y0 + rb.y1) / 2;
    const float tol = std::min(ra.y1 - ra.y0, rb.y1 - rb.y0) / 2;
    if (std::fabs(ya - yb) > tol) return ya < yb;
    return (ra.x0 + ra.x1) < (rb.x0 + rb.x1);
  });
  return out;
}

float centre_x(const UiNode& n) {
  UiRect b = n.bounds();
  return (b.x0 + b.x1) / 2;
}
float centre_y(const UiNode& n) {
  UiRect b = n.bounds();
  return (b.y0 + b.y1) / 2;
}

}  // namespace

std::vector<Button*> focusable_buttons(Engine& engine) {
  std::vector<Button*> out;
  for (auto& c : candidates(engine)) out.push_back(c.button);
  return out;
}

bool move_ui_focus(Engine& engine, FocusMove m) {
  Scene* s = engine.scene();
  if (!s) return false;
  UiWorld& ui = s->ui();
  auto list = candidates(engine);
  // Only the flag is cleared; the remembered button stays for when something can be focused again.
  if (list.empty()) {
    ui.focus_shown = false;
    return false;
  }
  // Stays -1 when the remembered button is gone or no longer in the list, since a candidate's
  // button is never null.
  int at = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].button == ui.focus.get()) at = static_cast<int>(i);
  int to = 0;
  if (at < 0) {
    to = 0;  // where the focus was gone (or never was): the first button
  } else if (!ui.focus_shown) {
    to = at;  // shown again where it was
  } else if (m == FocusMove::Left || m == FocusMove::Right) {
    const int n = static_cast<int>(list.size());
    // Adding n - 1 steps back without a negative remainder: with 5 buttons, Left from 0 gives (0 +
    // 4) % 5 = 4, and Right from 4 gives 0.
    to = (at + (m == FocusMove::Right ? 1 : n - 1)) % n;
  } else {
    // The row above or below (wrapping round), its button nearest across.
    const UiNode& cur = *list[static_cast<size_t>(at)].node;
    const float y = centre_y(cur), x = centre_x(cur);
    const UiRect cb = cur.bounds();
    // Half the current button's height: centres closer than this count as its own row, so Up and
    // Down pass them by.
    const float tol = (cb.y1 - cb.y0) / 2;
    auto in_dir = [&](const Candidate& c) {
      float d = centre_y(*c.node) - y;
      return m == FocusMove::Down ? d > tol : d < -tol;
    };
    std::vector<size_t> pool;
    for (size_t i = 0; i < list.size(); ++i)
      if (in_dir(list[i])) pool.push_back(i);
    if (pool.empty())  // wrap: the row at the other end
      for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != at && std::fabs(centre_y(*list[i].node) - y) > tol) pool.push_back(i);
    if (pool.empty()) {
      to = at;
    } else {
      // The nearest row first, then the nearest across.
      auto key = [&](size_t i) {
        const float dy = centre_y(*list[i].node) - y;
        // The 1e6 puts wrapped rows in order from the far end. Down from y 500 with rows at 100
        // and 300 gives 999600 and 999800, so the top row wins.
        float rowd = m == FocusMove::Down ? (dy > tol ? dy : dy + 1e6f) : (dy < -tol ? -dy : -dy + 1e6f);
        // Rounding to steps of tol lets slightly uneven buttons tie as one row: with tol 20,
        // distances 78 and 85 both round to 4, and the distance across decides.
        return std::pair{std::round(rowd / std::max(tol, 1.0f)), std::fabs(centre_x(*list[i].node) - x)};
      };
      to = static_cast<int>(*std::min_element(pool.begin(), pool.end(), [&](size_t a, size_t b) { return key(a) < key(b); }));
    }
  }
  const Candidate& c = list[static_cast<size_t>(to)];
  ui.focus = Ref<Button>(c.node->ref.life(), c.button);
  ui.focus_shown = true;
  // Checked first so that the name and path are built only while tracing.
  if (engine.trace().on())
    engine.trace().emit("focus", {{"object", c.node->object->name()}, {"path", c.node->object->path()}});
  return true;
}

bool press_ui_focus(Engine& engine) {
  Scene* s = engine.scene();
  if (!s || !s->ui().focus_shown) return false;
  Button* b = s->ui().focus.get();
  if (!b) return false;
  for (auto& c : candidates(engine))
    if (c.button == b) {
      // Returns straight after the click, so no layout pointer in the list is used once the
      // button's action has run.
      b->click();
      return true;
    }
  return false;
}

void hide_ui_focus(Engine& engine) {
  if (Scene* s = engine.scene()) s->ui().focus_shown = false;
}

const UiNode* shown_ui_focus(Engine& engine) {
  Scene* s = engine.scene();
  if (!s || !s->ui().focus_shown || !s->ui().focus) return nullptr;
  for (auto& c : candidates(engine))
    if (c.button == s->ui().focus.get()) return c.node;
  // The shown flag stays set, so the ring comes back without a move once the button can be reached
  // again.
  return nullptr;
}

// Arrows are used up even when no button takes the focus. Return goes on to the shortcuts whenever
// the press fails, which includes a shown focus whose button can no longer be reached.
void handle_ui_key(Engine& engine, const std::string& key) {
  if (key == "Up") move_ui_focus(engine, FocusMove::Up);
  else if (key == "Down") move_ui_focus(engine, FocusMove::Down);
  else if (key == "Left") move_ui_focus(engine, FocusMove::Left);
  else if (key == "Right") move_ui_focus(engine, FocusMove::Right);
  else if (key == "Return" && press_ui_focus(engine)) return;
  else press_ui_key(engine, key);
}

// The area is pressed when the first source starts and released when the last one ends: a trigger
// joining a held shoulder changes nothing, nor does letting go of just one. Repeating a source's
// present state has no effect, which the axis events rely on.
void UiPad::hold(const std::string& source, bool on) {
  auto it = std::find(holding_.begin(), holding_.end(), source);
  const bool was = !holding_.empty();
  if (on && it == holding_.end()) holding_.push_back(source);
  if (!on && it != holding_.end()) holding_.erase(it);
  const bool now = !holding_.empty();
  if (now && !was) {
    // The top-most shown hold area that a press at its centre would reach.
    auto canvases = shown_canvases(engine_);
    // The inner break leaves only the node loop; held_ being set is what stops the search through
    // lower canvases. If nothing is found, the search runs again only after every source has let
    // go.
    for (auto c = canvases.rbegin(); c != canvases.rend() && !held_; ++c) {
      const auto& nodes = (*c)->layout();
      for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
        if (!n->hold || !n->ref) continue;
        UiRect b = n->bounds();
        UiHit hit = ui_hit_test(engine_, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
        int ctl = hit.control();
        if (ctl < 0 || (*hit.nodes)[ctl].hold != n->hold) continue;
        held_ = Ref<HoldArea>(n->ref.life(), n->hold);
        n->hold->press();
        break;
      }
    }
  } else if (!now && was) {
    if (HoldArea* h = held_.get()) h->release();
    // Cleared even if the area is already gone, because the next search runs only while held_ is
    // empty.
    held_ = {};
  }
}

void UiPad::handle(const PadEvent& e) {
  switch (e.kind) {
    case PadEvent::Added:
      engine_.log().info("a game pad is plugged in");
      return;
    case PadEvent::Removed: {
      engine_.log().info("the game pad is pulled out");
      // A copy, because hold() erases from holding_ during the loop.
      auto sources = holding_;
      for (auto& s : sources) hold(s, false);
      // As the window losing the focus: a run pauses.
      if (engine_.focus_dispatch) engine_.focus_dispatch(false);
      return;
    }
    case PadEvent::Axis: {
      if (e.name == "lefttrigger" || e.name == "righttrigger") {
        // Pressed past half way holds; let back under a third lets go (no flicker between).
        const bool held = std::find(holding_.begin(), holding_.end(), e.name) != holding_.end();
        // A trigger at 0.4 does not start a hold on the way up, but keeps one going on the way
        // down.
        hold(e.name, held ? e.value > 0.3f : e.value > 0.5f);
      } else if (e.name == "leftx" || e.name == "lefty") {
        (e.name == "leftx" ? stick_x_ : stick_y_) = e.value;
        // Each event brings one axis, so the other's last value is remembered. At 0.4 on both, the
        // length is about 0.57 and starts a hold, though neither axis alone would.
        const float r = std::hypot(stick_x_, stick_y_);
        const bool held = std::find(holding_.begin(), holding_.end(), "leftstick") != holding_.end();
        hold("leftstick", held ? r > 0.3f : r > 0.5f);
      }
      return;
    }
    case PadEvent::ButtonDown:
      if (e.name == "leftshoulder" || e.name == "rightshoulder") hold(e.name, true);
      else if (e.name == "a") {
        // The jump where the screen has one (Space's button), else the focused button.
        if (!press_ui_key(engine_, "Space")) press_ui_focus(engine_);
      } else if (e.name == "b") press_ui_key(engine_, "Escape");
      else if (e.name == "start") {
        // Pauses a run as losing the focus does; in the pause, Start resumes as Escape does.
        if (engine_.time().time_scale() == 0) press_ui_key(engine_, "Escape");
        else if (engine_.focus_dispatch) engine_.focus_dispatch(false);
      } else if (e.name == "dpup") move_ui_focus(engine_, FocusMove::Up);
      else if (e.name == "dpdown") move_ui_focus(engine_, FocusMove::Down);
      else if (e.name == "dpleft") move_ui_focus(engine_, FocusMove::Left);
      else if (e.name == "dpright") move_ui_focus(engine_, FocusMove::Right);
      return;
    // Only the shoulders need the release; triggers and the stick let go through their axis
    // values, and the other buttons act on the way down.
    case PadEvent::ButtonUp:
      if (e.name == "leftshoulder" || e.name == "rightshoulder") hold(e.name, false);
      return;
  }
}

}  // namespace eng
