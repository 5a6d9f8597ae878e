#include "app/run_loop.h"

#include <cinttypes>
#include <csignal>
#include <cstring>
#include <iostream>

#include "app/run_summary.h"
#include "core/game_manager.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

namespace app {

namespace {

// The signal that asked the run to end (SIGTERM, SIGINT), 0 while none has.
volatile std::sig_atomic_t g_end_signal = 0;

extern "C" void on_end_signal(int sig) { g_end_signal = sig; }

std::string errno_text(int e) { return std::strerror(e); }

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
}

bool RunLoop::prepare() {
  if (!opts_.script.empty()) {
    ScriptError err;
    if (!parse_script(opts_.script, lines_, err)) {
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
  if (opts_.until) until_ = *opts_.until;
  else if (lines_.empty() && opts_.default_until) until_ = *opts_.default_until;
  return true;
}

bool RunLoop::open(const CommonOptions& common, bool headless) {
  return open(std::make_unique<GameSession>(common, headless));
}

bool RunLoop::open(std::unique_ptr<GameSession> session) {
  session_ = std::move(session);
  eng::Engine& engine = session_->engine();
  engine.set_poses_shown(opts_.poses_shown || !opts_.positions.empty());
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
  signals_installed_ = sigaction(SIGTERM, &sa, &old_term_) == 0 && sigaction(SIGINT, &sa, &old_int_) == 0;
  // Exit_Game ends the run wherever it runs: the window closes, a headless run stops.
  engine.device().quit = [this] { end("quit"); };
  engine.on_frame_start = [this] { st_ = script_->run_due(session_->engine(), now_); };
  return true;
}

bool RunLoop::load_first_scene() {
  auto errors = session_->engine().load_scene(opts_.scene);
  if (!errors.empty()) {
    for (auto& e : errors) std::cerr << "hoprush: " << e.text() << "\n";
    status_ = 2;
    return false;
  }
  return true;
}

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

bool RunLoop::frame(double now, double dt) {
  if (!running()) return false;
  if (int sig = g_end_signal) {
    status_ = 128 + sig;
    end("signal");
    return false;
  }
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
  ++frames_;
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
    for (uint32_t x : v)
      for (int k = 0; k < 4; ++k) h = (h ^ ((x >> (8 * k)) & 0xffu)) * 1099511628211ull;
    if (whole)
      std::fprintf(positions_, "%s %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32
                               " %08" PRIx32 "\n",
                   o->path().c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  }
  std::fprintf(positions_, "frame %" PRIu64 " %016" PRIx64 "\n", frames_, h);
}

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
  if (!engine.trace().close()) trace_failed();
  return status_;
}

}  // namespace app
