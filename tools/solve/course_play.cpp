/*
 * Plays one course inside this process, frame by frame at 60 a second, and reports how it ended
 * and when each platform was reached and left. A job either brings fixed inputs, which are turned
 * into script text and run by the script driver, or a plan, which the reacting player turns into
 * inputs by watching the runner. The inputs a play returns can be written out as a script and read
 * back. The assets folder is shared by all plays, so it is set before they start.
 */
#include "tools/solve/course_play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>

#include "app/game_session.h"
#include "app/script.h"
#include "app/script_driver.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "platform/store/preference_store.h"
#include "platform/scene/active_ui.h"
#include "platform/ui/ui_pointer.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

namespace solve {

namespace {

// Empty means the source tree's assets. Nothing locks it, so it must not change while a play on
// another thread may read it.
std::string g_assets;

// read_inputs() matches these same spellings, so a change here needs one there.
const char* command_of(Input::Kind k) {
  switch (k) {
    case Input::Down: return "down PlayField";
    case Input::Up: return "up";
    case Input::Jump: return "key Space";
    case Input::CallDown: return "call PlayerMover.Button_Down";
    case Input::CallUp: return "call PlayerMover.Button_Up";
    case Input::CallJump: return "call PlayerMover.Jump_Btn";
  }
  return "";
}

// Times as the script reads them: a line runs at the first frame at or after its time, so a
// time written a hair below a frame's runs in that very frame.
std::string time_text(double t) {
  char buf[32];
  // Rounds down, never up: frame 100 is at 1.66667 s and is written 1.666, while plain rounding
  // would give 1.667 and run a frame late. The 1e-6 keeps a whole millisecond that came out a hair
  // low from losing one.
  std::snprintf(buf, sizeof buf, "%.3f", std::floor(std::max(0.0, t) * 1000.0 + 1e-6) / 1000.0);
  return buf;
}

// The reacting player: what it holds, what it waits for, what it has queued.
class Player {
 public:
  explicit Player(const Plan& plan) : plan_(plan) {}

  // The inputs due in the frame at `now`, given the course as it stands.
  void decide(double now, const PlayerMover& m, std::vector<Input>& due) {
    if (!GameManager::gameStart) return;
    // The first platform needs no landing: its wait counts from the start of the run.
    if (start_ < 0) {
      start_ = now;
      touchdown_ = now;
    }
    // Clearing the queue drops what was left of the old platform's actions. If the press is still
    // held, its release is queued for 0.2 s later, and until that has gone out no touchdown is
    // taken, because the queue must be empty for one.
    if (m.index != seg_) {  // a flag hop: let go, then wait to touch the next platform
      seg_ = m.index;
      queue_.clear();
      next_action_ = 0;
      leapt_ = false;
      touchdown_ = -1;
      if (held_) queue_.push_back({now + 0.2, Input::Up, false});
    }
    if (!leapt_) {
      if (touchdown_ < 0 && m.grounded && m.isOnWayPoint && queue_.empty()) touchdown_ = now;
      // With a touchdown at 10.0 and a wait of 0.3, the press comes at the first frame from 10.3
      // on that finds the runner grounded.
      if (touchdown_ >= 0 && now + 1e-9 >= touchdown_ + wait(seg_) && m.grounded && !held_) {
        press(now, due);
        leapt_ = true;
        leap_ = now;
      }
    } else if (held_ && queue_.empty() && seg_ < static_cast<int>(plan_.actions.size())) {
      const auto& acts = plan_.actions[seg_];
      // Action times count from the leap. The next action starts only when the press is held again
      // and the queue is empty, so one that falls due during another is delayed, not dropped.
      if (next_action_ < acts.size() && now + 1e-9 >= leap_ + acts[next_action_].at) {
        const Action& a = acts[next_action_++];
        if (a.kind == Action::Hop) {
          due.push_back({now, Input::Jump});
          queue_.push_back({now + 0.25, Input::Up, false});
          queue_.push_back({now + 0.35, Input::Down, true});
        } else {
          release(now, due);
          queue_.push_back({now + a.dur, Input::Down, true});
        }
      }
    }
    // A press that waits for the landing comes a moment after it, as a person's would: one
    // timed to the very frame of the touchdown would leave no room to move.
    if (!m.grounded) grounded_since_ = -1;
    else if (grounded_since_ < 0) grounded_since_ = now;
    // Runs strictly in order: a press still waiting for its landing holds back everything behind
    // it. After a landing at 12.0 it goes out from 12.25 on. Presses and releases that would
    // change nothing are dropped without being sent.
    while (!queue_.empty() && now + 1e-9 >= queue_.front().t) {
      Queued q = queue_.front();
      if (q.kind == Input::Down) {
        if (q.when_grounded && (grounded_since_ < 0 || now + 1e-9 < grounded_since_ + kAfterLanding)) break;
        queue_.pop_front();
        if (!held_) press(now, due);
      } else {
        queue_.pop_front();
        if (held_) release(now, due);
      }
    }
  }

 private:
  struct Queued {
    double t;
    Input::Kind kind;
    bool when_grounded;
  };
  // Platforms beyond the plan get a wait of 0.3 s, and no actions.
  double wait(int seg) const { return seg < static_cast<int>(plan_.waits.size()) ? plan_.waits[seg] : 0.3; }
  void press(double now, std::vector<Input>& due) {
    due.push_back({now, Input::Down});
    held_ = true;
  }
  void release(double now, std::vector<Input>& due) {
    due.push_back({now, Input::Up});
    held_ = false;
  }
  static constexpr double kAfterLanding = 0.25;
  // Held by reference, so the plan has to outlive the player.
  const Plan& plan_;
  // -1 stands for "not yet" in the start, touchdown and grounded times.
  double start_ = -1, touchdown_ = -1, leap_ = 0, grounded_since_ = -1;
  int seg_ = 0;
  bool held_ = false, leapt_ = false;
  size_t next_action_ = 0;
  std::deque<Queued> queue_;
};

}  // namespace

void set_assets(const std::string& dir) { g_assets = dir; }

std::string script_line(const Input& i) { return time_text(i.t) + " " + command_of(i.kind) + "\n"; }

std::string script_text(const std::vector<Input>& inputs, double end, const std::string& heading) {
  std::ostringstream out;
  out << heading;
  for (const Input& i : inputs) out << script_line(i);
  out << time_text(end) << " quit\n";
  return out.str();
}

// Adds to `out` without clearing it; on an unknown command the inputs before it have already been
// added.
bool read_inputs(const std::string& file, std::vector<Input>& out, std::string& err) {
  std::vector<app::ScriptLine> lines;
  app::ScriptError e;
  if (!app::parse_script(file, lines, e)) {
    err = e.text();
    return false;
  }
  for (const auto& l : lines) {
    const std::string c = l.command + (l.arg.empty() ? "" : " " + l.arg);
    Input::Kind k;
    // Any argument is accepted for down and up, but script_line() always writes down with
    // PlayField.
    if (l.command == "down") k = Input::Down;
    else if (l.command == "up") k = Input::Up;
    else if (c == "key Space") k = Input::Jump;
    else if (c == "call PlayerMover.Button_Down") k = Input::CallDown;
    else if (c == "call PlayerMover.Button_Up") k = Input::CallUp;
    else if (c == "call PlayerMover.Jump_Btn") k = Input::CallJump;
    else if (l.command == "quit") continue;
    else {
      err = file + ": line " + std::to_string(l.line) + ": \"" + l.text + "\" is not a runner input (down, up, key Space)";
      return false;
    }
    out.push_back({l.time, k});
  }
  return true;
}

Outcome play(const Job& job) {
  app::CommonOptions o;
  o.assets_dir = g_assets.empty() ? std::string(HOPRUSH_SOURCE_ASSETS) : g_assets;
  o.seed = job.seed;
  o.offline = true;
  auto store = eng::make_memory_store();
  store->set_int(keys::FirstTime, 1);  // the tutorial has been seen: the run starts after the count-down
  app::GameSession session(o, std::move(store));
  eng::Engine& engine = session.engine();
  if (!engine.load_scene(job.scene).empty()) throw std::runtime_error("scene " + std::to_string(job.scene) + " does not load");

  // Fixed inputs go through the scripts' own driver, exactly as `hoprush run --script` plays them.
  std::vector<Input> fixed = job.inputs;
  // Stable, so inputs with equal times keep the order they were given in.
  std::stable_sort(fixed.begin(), fixed.end(), [](const Input& a, const Input& b) { return a.t < b.t; });
  std::unique_ptr<app::ScriptDriver> driver;
  if (!job.reacting) {
    std::vector<app::ScriptLine> lines;
    app::ScriptError err;
    // The far-off end puts the quit line last, where pop_back() removes it. Going through text
    // gives the times the same rounding as a written script.
    if (!app::parse_script_text("solver", script_text(fixed, 1e6, ""), lines, err)) throw std::runtime_error(err.text());
    lines.pop_back();  // no quit: the play ends by itself
    driver = std::make_unique<app::ScriptDriver>("solver", std::move(lines));
    if (!driver->attach(engine, err)) throw std::runtime_error(err.text());
  }
  Player player(job.plan);
  std::optional<std::pair<float, float>> field;
  double now = 0;
  Outcome out;
  std::vector<Input> due;
  engine.on_frame_start = [&] {
    if (driver) {
      driver->run_due(engine, now);
      return;
    }
    PlayerMover* m = PlayerMover::Instance();
    if (!m) return;
    due.clear();
    player.decide(now, *m, due);
    for (const Input& i : due) {
      if (i.kind == Input::Jump) engine.input().push_key("Space");
      else {
        if (!field) field = eng::locate_ui(engine, "PlayField");
        if (!field) throw std::runtime_error("no PlayField to press");
        engine.input().push_pointer({i.kind == Input::Down ? eng::PointerEvent::Down : eng::PointerEvent::Up,
                                     field->first, field->second});
      }
      out.inputs.push_back(i);
    }
  };
  // Without a limit of its own, a fixed play gets 25 s after its last input (last at 40, end at
  // 65) or 30 s if it has none; a reacting play gets 150 s.
  const double until = job.until > 0 ? job.until : (!job.reacting ? (fixed.empty() ? 30 : fixed.back().t + 25) : 150);
  bool started = false;
  double last_move = 0;
  float last_x = -1e9f;
  for (uint64_t f = 0;; ++f) {
    // Set before the frame runs, because the hook reads it by reference as this frame's time.
    now = static_cast<double>(f) / 60.0;
    engine.frame(f == 0 ? 0.0 : 1.0 / 60.0);
    PlayerMover* m = PlayerMover::Instance();
    UIManager* ui = UIManager::Instance();
    eng::GameObject* runner = m ? m->player.get() : nullptr;
    // The runner may be missing during the first 6 s; after that the play gives up.
    if (!m || !ui || !runner) {
      if (now > 6) throw std::runtime_error("scene " + std::to_string(job.scene) + " has no runner");
      continue;
    }
    out.index = m->index;
    out.x = runner->position().x;
    out.end_t = now;
    // Tested before the hit and the fall, so a win in the same frame counts as a win.
    if (ui->completed_once()) {
      out.won = true;
      break;
    }
    if (GameManager::gameStart && !started) {
      started = true;
      last_move = now;
      out.touchdowns.push_back(now);
      out.leaps.push_back(-1);
    }
    if (started) {
      const size_t seg = static_cast<size_t>(m->index);
      // Both lists grow together, one slot per platform, with -1 for one not reached or not left.
      if (seg >= out.touchdowns.size()) {  // a flag hop: this platform is not reached yet
        out.touchdowns.resize(seg + 1, -1);
        out.leaps.resize(seg + 1, -1);
      }
      if (out.touchdowns[seg] < 0 && m->grounded && m->isOnWayPoint) out.touchdowns[seg] = now;
      if (out.touchdowns[seg] >= 0 && out.leaps[seg] < 0 && !m->grounded) out.leaps[seg] = now;
    }
    if (m->attcked) {
      out.hit = true;
      break;
    }
    if (runner->position().y < -1.5f || (started && !GameManager::gameStart)) {
      out.fell = true;
      break;
    }
    // Only ground beyond the furthest point counts, so running back and forth is no progress: from
    // a best of 12.00, 12.04 is ignored and 12.06 restarts the 8 s allowed without progress.
    if (out.x > last_x + 0.05f) {
      last_x = out.x;
      last_move = now;
    }
    if (now >= until || (started && now - last_move > 8)) {
      out.stalled = true;
      break;
    }
  }
  // The hook refers to locals that are destroyed before the session is, so it is taken off first.
  engine.on_frame_start = nullptr;
  if (!job.reacting) out.inputs = fixed;
  return out;
}

}  // namespace solve
