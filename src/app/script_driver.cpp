/*
 * Feeds parsed script lines to a running engine, frame by frame. run_due sends the releases owed
 * from the last frame, then the file lines that are due, then the live ones; each line goes
 * through run_one, which records and traces it, to run_line, which acts on it. Pointer, key, focus
 * and pad lines only queue input, while call, ad and resize lines act on the engine at once. Quit
 * and Error are final: after either, run_due does nothing more.
 */
#include "app/script_driver.h"

#include "platform/object/fault.h"
#include "platform/scene/active_ui.h"
#include "platform/ui/ui_pointer.h"

namespace app {

bool ScriptDriver::attach(eng::Engine& engine, ScriptError& err) {
  // The engine is captured by reference, so it must outlive every use of locate_ui.
  locate_ui = [&engine](const std::string& name) { return eng::locate_ui(engine, name); };
  return check(engine.registry(), err);
}

// Looks at call lines only. The names in down, click and up lines are looked up when the line
// runs, because the UI may differ by then.
bool ScriptDriver::check(const eng::Registry& reg, ScriptError& err) const {
  for (auto& l : lines_) {
    if (l.command != "call") continue;
    size_t dot = l.arg.find('.');
    std::string type = l.arg.substr(0, dot), op = l.arg.substr(dot + 1);
    const eng::TypeInfo* t = reg.find(type);
    if (!t) {
      err = {file_, l.line, "unknown component type \"" + type + "\""};
      return false;
    }
    const eng::OpInfo* o = t->find_op(op, !l.call_arg.empty());
    if (!o) {
      err = {file_, l.line, type + " has no operation \"" + op + "\""};
      return false;
    }
    eng::Arg a;
    // The parsed value is dropped here; run_line parses the text again when the call is made.
    if (!eng::parse_arg(o->arg, l.call_arg, a)) {
      err = {file_, l.line,
             l.arg + " takes " + eng::arg_kind_name(o->arg) +
                 (l.call_arg.empty() ? std::string() : ", not \"" + l.call_arg + "\"")};
      return false;
    }
  }
  return true;
}

ScriptDriver::Status ScriptDriver::fail(const ScriptLine& l, const std::string& msg) {
  error_ = {file_, l.line, msg};
  status_ = Status::Error;
  return status_;
}

ScriptDriver::Status ScriptDriver::run_due(eng::Engine& engine, double now) {
  if (status_ == Status::Error || status_ == Status::Quit) return status_;
  // These go first, so a click made in one frame is released in the next, ahead of any new press.
  for (auto& p : release_next_) engine.input().push_pointer({eng::PointerEvent::Up, p.first, p.second});
  release_next_.clear();
  // The loop stops at the first line not yet due, so a line at 2 s written after one at 5 s waits
  // until 5 s. The small tolerance keeps a rounding error in now from delaying a line by a frame.
  while (next_ < lines_.size() && lines_[next_].time <= now + 1e-9) {
    const ScriptLine& l = lines_[next_++];
    if (!run_one(engine, l, now, false)) return status_;
  }
  std::vector<ScriptLine> live;
  // Swapping empties the queue before any line runs, so a command pushed meanwhile waits for the
  // next frame and cannot disturb this loop.
  live.swap(live_);
  for (const ScriptLine& l : live)
    if (!run_one(engine, l, now, true)) return status_;
  // A script that ends in a click stays Running for one more frame, so that its release is still
  // sent. Done is not final: later live lines still run.
  status_ = finished() && release_next_.empty() ? Status::Done : Status::Running;
  return status_;
}

bool ScriptDriver::run_one(eng::Engine& engine, const ScriptLine& l, double now, bool live) {
  int number = live ? 0 : l.line;
  // Asked before the line runs, so a line that then fails has been recorded too. A live line has
  // number 0 and is traced only if the recording gives it a number.
  if (record) number = record(l, now);
  eng::Trace& t = engine.trace();
  if (number > 0 && t.on()) t.emit("input", {{"line", number}, {"command", l.text}});
  if (!run_line(engine, l)) return false;
  // run_line returns true for quit, so the status is what stops the run here.
  return status_ != Status::Quit;
}

bool ScriptDriver::push_live(const std::string& command) {
  std::vector<ScriptLine> parsed;
  ScriptError err;
  // The "0" only satisfies the parser, as the time of a live line is never compared. The size test
  // refuses text that parses to no line or to several.
  if (!parse_script_text("live", "0 " + command, parsed, err) || parsed.size() != 1) return false;
  live_.push_back(std::move(parsed.front()));
  return true;
}

bool ScriptDriver::run_line(eng::Engine& engine, const ScriptLine& l) {
  auto where = [&](const std::string& name) -> std::optional<std::pair<float, float>> {
    if (!locate_ui) return std::nullopt;
    return locate_ui(name);
  };
  if (l.command == "quit") {
    status_ = Status::Quit;
    return true;
  }
  if (l.command == "focus") {
    engine.input().push_focus(l.arg == "gained");
    return true;
  }
  if (l.command == "key") {
    engine.input().push_key(l.arg);
    return true;
  }
  if (l.command == "down" || l.command == "click") {
    auto p = where(l.arg);
    if (!p) return fail(l, "no UI object named \"" + l.arg + "\""), false;
    engine.input().push_pointer({eng::PointerEvent::Down, p->first, p->second});
    // Kept for a later up without a name, which releases at this point.
    down_at_ = p;
    if (l.command == "click") release_next_.push_back(*p);
    return true;
  }
  if (l.command == "touch") {
    auto kind = l.arg == "down" ? eng::PointerEvent::Down : l.arg == "up" ? eng::PointerEvent::Up : eng::PointerEvent::Move;
    engine.input().push_pointer({kind, l.x, l.y});
    if (kind == eng::PointerEvent::Down) down_at_ = std::make_pair(l.x, l.y);
    return true;
  }
  if (l.command == "ad") {
    auto& ads = engine.ad_simulation();
    if (l.arg == "close") ads.close_on_screen();
    else if (l.arg == "tap") ads.tap_on_screen();
    else ads.tap_banner();
    return true;
  }
  if (l.command == "resize") {
    engine.device().screen_width = static_cast<int>(l.x);
    engine.device().screen_height = static_cast<int>(l.y);
    return true;
  }
  if (l.command == "pad") {
    // Starts as Added, so only the other four kinds need a branch.
    eng::PadEvent e{eng::PadEvent::Added, l.call_arg, l.x};
    if (l.arg == "down") e.kind = eng::PadEvent::ButtonDown;
    else if (l.arg == "up") e.kind = eng::PadEvent::ButtonUp;
    else if (l.arg == "axis") e.kind = eng::PadEvent::Axis;
    else if (l.arg == "removed") e.kind = eng::PadEvent::Removed;
    engine.input().push_pad(std::move(e));
    return true;
  }
  if (l.command == "up") {
    std::optional<std::pair<float, float>> p = down_at_;
    if (!l.arg.empty()) {
      p = where(l.arg);
      if (!p) return fail(l, "no UI object named \"" + l.arg + "\""), false;
    }
    // With no press so far, the release goes to the corner of the screen.
    if (!p) p = std::make_pair(0.0f, 0.0f);
    engine.input().push_pointer({eng::PointerEvent::Up, p->first, p->second});
    return true;
  }
  if (l.command == "screenshot") {
    // Without a screenshot function the line is skipped with a warning, so the same script also
    // runs headless; a screenshot that was tried and failed ends the run.
    if (!screenshot) {
      engine.log().warning("screenshot " + l.arg + ": screenshots need the window; skipped");
      return true;
    }
    std::string err;
    if (!screenshot(l.arg, err)) return fail(l, "screenshot " + l.arg + ": " + err), false;
    return true;
  }
  // call TYPE.OPERATION [ARG]
  size_t dot = l.arg.find('.');
  std::string type = l.arg.substr(0, dot), op = l.arg.substr(dot + 1);
  // Repeats the tests of check, because live lines never pass through it.
  const eng::TypeInfo* t = engine.registry().find(type);
  if (!t) return fail(l, "unknown component type \"" + type + "\""), false;
  const eng::OpInfo* o = t->find_op(op, !l.call_arg.empty());
  if (!o) return fail(l, type + " has no operation \"" + op + "\""), false;
  eng::Arg a;
  if (!eng::parse_arg(o->arg, l.call_arg, a)) return fail(l, l.arg + " takes " + eng::arg_kind_name(o->arg)), false;
  // Looked up at each call, since the scene may have changed since the last one, or there may be
  // none.
  eng::Component* c = engine.scene() ? engine.scene()->find_component(type) : nullptr;
  if (!c) return fail(l, "no active " + type + " in the scene"), false;
  // Runs right away, so it takes effect before a press that an earlier line queued in the same
  // frame.
  eng::guarded(*c, o->name.c_str(), [&] { o->call(*c, a); });
  return true;
}

}  // namespace app
