/*
 * Runs one game from a parsed script to an exit status, for whatever caller supplies the frame
 * times. prepare() reads the script and its header, open() builds the session and attaches script,
 * trace, recording and signals, and frame() is then called until it returns false, with finish()
 * writing everything out. The engine calls back at the start of a frame to run the script lines
 * that are due, and frame() reads the resulting status afterwards. The first scene comes from the
 * command line or the script's header.
 */
#include "app/run_loop.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <iostream>

#include "app/game_session.h"
#include "app/run_summary.h"
#include "platform/device/network.h"
#include "core/game_manager.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

namespace app {

namespace {

// The signal that asked the run to end (SIGTERM, SIGINT), 0 while none has.
volatile std::sig_atomic_t g_end_signal = 0;

// Only stores the number, since little else is allowed inside a signal handler. frame() reads it
// before the next frame.
extern "C" void on_end_signal(int sig) { g_end_signal = sig; }

std::string errno_text(int e) { return std::strerror(e); }

// State for the trace's end event. A key appears only when its component is in the scene, and
// without a scene the object is empty.
nlohmann::ordered_json game_state(eng::Engine& e) {
  nlohmann::ordered_json g = nlohmann::ordered_json::object();
  eng::Scene* s = e.scene();
  if (!s) return g;
  if (s->find_component<GameManager>()) g["gameStart"] = GameManager::gameStart;
  if (auto* u = s->find_component<UIManager>()) g["lives"] = u->lives;
  if (auto* m = s->find_component<PlayerMover>()) g["index"] = m->index;
  return g;
}

}  // namespace

// Works after a failed open() or without finish(). The callbacks that hold `this` are cleared
// first, and the script goes before the session whose engine it was attached to.
RunLoop::~RunLoop() {
  if (signals_installed_) {
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGINT, &old_int_, nullptr);
  }
  if (session_) {
    eng::Engine& e = session_->engine();
    e.on_frame_start = nullptr;
    e.device().quit = nullptr;
    e.trace().listener = nullptr;
    e.trace().flush();
  }
  script_.reset();
  session_.reset();
  if (positions_) std::fclose(positions_);
  if (record_) std::fclose(record_);
}

bool RunLoop::prepare() {
  if (!opts_.script.empty()) {
    ScriptError err;
    if (!parse_script(opts_.script, lines_, err, &header_)) {
      std::cerr << "hoprush: " << err.text() << "\n";
      status_ = 2;
      return false;
    }
  }
  if (opts_.until && *opts_.until < 0) {
    std::cerr << "hoprush: --until must not be negative\n";
    status_ = 2;
    return false;
  }
  // An explicit --until wins. The default limit applies only without script lines; a script with
  // lines and no --until keeps the initial until_.
  if (opts_.until) until_ = *opts_.until;
  else if (lines_.empty() && opts_.default_until) until_ = *opts_.default_until;
  return true;
}

CommonOptions RunLoop::with_header(const CommonOptions& common) const {
  CommonOptions c = common;
  const ScriptHeader& h = header_;
  if (!c.seed && h.seed) c.seed = h.seed;
  if (c.clock.empty()) c.clock = h.clock;
  if (c.ads.empty()) c.ads = h.ads;
  if (!c.platform_set && !h.platform.empty()) c.platform = h.platform;
  // The conditional picks which flag becomes true: force_online for "up", offline for "down".
  if (h.network && !c.offline && !c.force_online) (*h.network ? c.force_online : c.offline) = true;
  if (recording()) {
    // A replay must see what this run saw: the clock starts on a whole second, and the
    // network stays as it was at the start.
    if (c.clock.empty()) c.clock = eng::WallClock().now(0).iso();
    // Sets exactly one of the two flags, so that the recording's header gets a network line.
    if (!c.offline && !c.force_online) {
      const char* net = std::getenv("HOPRUSH_NETWORK");
      const bool up = (net && std::string(net) == "up") || eng::has_network_route();
      (up ? c.force_online : c.offline) = true;
    }
  }
  return c;
}

bool RunLoop::open(const CommonOptions& common, bool headless) {
  recorded_ = with_header(common);
  // Filled in before the session is built, so that a recording's header names the ad outcome in
  // force.
  if (recorded_.ads.empty()) recorded_.ads = headless ? "finish" : "player";
  return open(std::make_unique<GameSession>(recorded_, headless));
}

bool RunLoop::open(std::unique_ptr<GameSession> session) {
  session_ = std::move(session);
  eng::Engine& engine = session_->engine();
  engine.set_poses_shown(opts_.poses_shown || !opts_.positions.empty());
  // Attached before the output files are opened: a script refused here leaves an existing trace or
  // recording untouched, where fopen with "w" would empty it.
  script_ = std::make_unique<ScriptDriver>(opts_.script, std::move(lines_));
  {
    ScriptError err;
    if (!script_->attach(engine, err)) {
      std::cerr << "hoprush: " << err.text() << "\n";
      status_ = 2;
      return false;
    }
  }
  if (opts_.trace == "-") {
    engine.trace().open(stdout, false);
  } else if (!opts_.trace.empty()) {
    trace_file_ = std::fopen(opts_.trace.c_str(), "w");
    if (!trace_file_) {
      std::cerr << "hoprush: --trace " << opts_.trace << ": cannot be written\n";
      status_ = 2;
      return false;
    }
    engine.trace().open(trace_file_, true);  // the trace closes it
  }
  if (header_.width > 0) {
    engine.device().screen_width = header_.width;
    engine.device().screen_height = header_.height;
  }
  if (recording()) {
    record_ = std::fopen(opts_.record.c_str(), "w");
    if (!record_) {
      std::cerr << "hoprush: --record " << opts_.record << ": cannot be written: " << errno_text(errno) << "\n";
      status_ = 2;
      return false;
    }
    script_->record = [this](const ScriptLine& l, double now) { return record_line(l, now); };
  }
  if (!opts_.positions.empty()) {
    positions_ = std::fopen(opts_.positions.c_str(), "w");
    if (!positions_) {
      std::cerr << "hoprush: --positions " << opts_.positions << ": cannot be written\n";
      status_ = 2;
      return false;
    }
  }
  if (opts_.summary) {
    engine.trace().listener = [](const nlohmann::ordered_json& ev) {
      std::string line = summary_line(ev);
      if (!line.empty()) std::cout << line << "\n";
    };
  }
  // SIGTERM and SIGINT end the run at the next frame, with the trace and the store written out.
  g_end_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = on_end_signal;
  sigemptyset(&sa.sa_mask);
  // The previous handlers are kept for the destructor to put back.
  signals_installed_ = sigaction(SIGTERM, &sa, &old_term_) == 0 && sigaction(SIGINT, &sa, &old_int_) == 0;
  // Exit_Game ends the run wherever it runs: the window closes, a headless run stops.
  engine.device().quit = [this] { end("quit"); };
  // The header waits for the first frame, when the screen size it records is known, and must be
  // written before run_due, which may already record lines. A line count of 0 marks it as not yet
  // written.
  engine.on_frame_start = [this] {
    if (record_ && record_lines_ == 0) write_record_header();
    st_ = script_->run_due(session_->engine(), now_);
  };
  return true;
}

void RunLoop::write_record_header() {
  eng::Engine& e = session_->engine();
  const CommonOptions& c = recorded_;
  std::string h =
      "# Hop Rush: a recorded play. Replay it with\n"
      "#   hoprush run --headless --script FILE --trace -\n"
      "# Frames of 1/60 s; every line runs at the frame it was played at.\n";
  h += "scene " + std::to_string(first_scene()) + "\n";
  h += "seed " + std::to_string(session_->seed()) + "\n";
  if (!c.clock.empty()) h += "clock " + c.clock + "\n";
  if (!c.ads.empty()) h += "ads " + c.ads + "\n";
  h += "platform " + c.platform + "\n";
  if (c.offline || c.force_online) h += std::string("network ") + (c.offline ? "down" : "up") + "\n";
  h += "size " + std::to_string(e.device().screen_width) + "x" + std::to_string(e.device().screen_height) + "\n";
  for (char ch : h)
    if (ch == '\n') ++record_lines_;
  if (std::fputs(h.c_str(), record_) < 0) record_failed_ = true;
}

int RunLoop::record_line(const ScriptLine& l, double now) {
  // A screenshot changes nothing of the play (and a headless replay has no window).
  if (l.command == "screenshot" || !record_) return 0;
  if (std::fprintf(record_, "%s %s\n", script_time_text(now).c_str(), l.text.c_str()) < 0) record_failed_ = true;
  return ++record_lines_;
}

// The command line's scene comes first, then the header's, then the default in the options.
int RunLoop::first_scene() const { return !opts_.scene_set && header_.scene ? *header_.scene : opts_.scene; }

bool RunLoop::load_first_scene() {
  auto errors = session_->engine().load_scene(first_scene());
  if (!errors.empty()) {
    for (auto& e : errors) std::cerr << "hoprush: " << e.text() << "\n";
    status_ = 2;
    return false;
  }
  return true;
}

// Returns true on every call once a write has failed, but prints the message and ends the run only
// the first time. Status 1 replaces an earlier status.
bool RunLoop::trace_failed() {
  int e = session_->engine().trace().write_error();
  if (!e) return false;
  status_ = 1;
  if (trace_reported_) return true;
  trace_reported_ = true;
  std::cerr << "hoprush: --trace " << opts_.trace << ": "
            << (opts_.trace == "-" ? "the standard output" : "the file") << " cannot be written: " << errno_text(e)
            << "\n";
  end("error");
  return true;
}

// Plays one frame and returns whether another should follow. The signal and the time limit are
// tested before the frame, the script's status after it, so the frame in which a script ends is
// played in full.
bool RunLoop::frame(double now, double dt) {
  if (!running()) return false;
  // Status 143 for SIGTERM (15) and 130 for SIGINT (2).
  if (int sig = g_end_signal) {
    status_ = 128 + sig;
    end("signal");
    return false;
  }
  // The frame at the limit itself still runs, and the small margin absorbs rounding in `now`. At
  // 1/60 s a frame, --until 1 plays frames 0 to 60, which is 61 frames.
  if (now > until_ + 1e-9) {
    end("until");
    return false;
  }
  now_ = now;
  try {
    session_->engine().frame(dt);
  } catch (const std::exception& e) {
    // The game's own code failed (a hook, an operation, a routine): the run ends here,
    // with what the store already holds kept.
    std::cerr << "hoprush: internal failure: " << e.what() << "\n";
    session_->engine().log().error(std::string("internal failure: ") + e.what());
    status_ = 1;
    end("error");
    return false;
  }
  if (positions_) dump_positions();
  // Flushed each frame, so that a process that dies keeps the lines played so far.
  if (record_) std::fflush(record_);
  ++frames_;
  // st_ was set by the on_frame_start hook during the engine's frame above.
  if (st_ == ScriptDriver::Status::Error) {
    std::cerr << "hoprush: " << script_->error().text() << "\n";
    status_ = 2;
    end("error");
  } else if (st_ == ScriptDriver::Status::Quit) {
    end("quit");
  } else if (opts_.end_with_script && !opts_.until && !script_->empty() && st_ == ScriptDriver::Status::Done) {
    end("script");
  }
  if (trace_failed()) return false;
  return running();
}

// Writes one hash line a frame, and on frames 0, 60, 120 and so on first a line for each object.
// Values are written as bit patterns, so the smallest difference between two runs shows: 1.0 is
// 3f800000.
void RunLoop::dump_positions() {
  eng::Scene* s = session_->engine().scene();
  if (!s) return;
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  const bool whole = frames_ % 60 == 0;
  uint64_t h = 1469598103934665603ull;  // FNV-1a over every value's bits, in creation order
  for (const auto& o : s->objects()) {
    eng::Vec3 p = o->position();
    eng::Quat q = o->rotation();
    const uint32_t v[7] = {bits(p.x), bits(p.y), bits(p.z), bits(q.x), bits(q.y), bits(q.z), bits(q.w)};
    // Feeds the bytes lowest first by shifting, so the result does not depend on the machine's
    // byte order.
    for (uint32_t x : v)
      for (int k = 0; k < 4; ++k) h = (h ^ ((x >> (8 * k)) & 0xffu)) * 1099511628211ull;
    if (whole)
      std::fprintf(positions_, "%s %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32
                               " %08" PRIx32 "\n",
                   o->path().c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  }
  std::fprintf(positions_, "frame %" PRIu64 " %016" PRIx64 "\n", frames_, h);
}

// Does its work once; later calls, or a call without a session, just return the status. The end
// event must be emitted before the trace is closed, and the store is flushed in between.
int RunLoop::finish() {
  if (finished_ || !session_) return status_;
  finished_ = true;
  eng::Engine& engine = session_->engine();
  engine.on_frame_start = nullptr;
  if (engine.trace().on())
    engine.trace().emit("end", {{"reason", reason_},
                                {"scene", engine.active_build_index()},
                                {"time_scale", engine.time().time_scale()},
                                {"game", game_state(engine)}});
  session_->store().flush();
  if (positions_) std::fflush(positions_);
  if (record_) {
    // Closing writes the last buffered text and can fail, so its result counts too. The null
    // pointer keeps the destructor from closing the file again.
    if (std::fclose(record_) != 0) record_failed_ = true;
    record_ = nullptr;
    if (record_failed_) {
      std::cerr << "hoprush: --record " << opts_.record << ": the recording could not be written whole\n";
      if (status_ == 0) status_ = 1;
    }
  }
  // Closed last, because a failure that shows only now must still change the status.
  if (!engine.trace().close()) trace_failed();
  return status_;
}

}  // namespace app
