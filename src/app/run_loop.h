// One run of the game, the same for the headless program, the window and the browser page:
// the script, the first scene, the trace, the status lines and how the run ends. A caller
// feeds its platform's events (pointer, keys, focus) into engine().input() and calls frame()
// once per frame with that frame's time; the window adds only drawing, its events and its
// clock, so the browser's per-frame callback drives the same loop one frame at a time.
// A frame the engine holds for a full-screen ad (see the frame order in
// platform/scene/engine.h) is still a frame here: the script's due lines run (a `call` reaches
// the game at once, presses wait in the input queue), the trace and --until count it, and the
// window draws it.
#pragma once
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "app/options.h"
#include "app/script.h"
#include "app/script_driver.h"

namespace app {

struct RunOptions {
  int scene = 0;
  bool scene_set = true;  // false: a script's header may choose the scene
  std::string script;
  // Write what the player does as a script to this file (with a header naming the scene,
  // seed, clock, ads, platform, network and screen), to be replayed headless.
  std::string record;
  std::optional<double> until;  // end the run at this unscaled time
  std::string trace;            // file, "-" for stdout, empty for none
  bool summary = false;         // print a readable account of the run on stdout
  // Every frame, the exact bits of every object's world position and rotation go to this
  // file (a hash per frame, every object once a second), to compare platforms bit for bit.
  std::string positions;
  // Headless: without --until the run ends once the script's last line has run.
  bool end_with_script = false;
  // Without --until and without a script, the run ends at this time (headless: 600 s).
  std::optional<double> default_until;
  // Whether the body parts that physics does not see are posed every frame (a window draws
  // them; a headless run only writes them to the positions file).
  bool poses_shown = true;
};

class RunLoop {
 public:
  // How the run ended: "" while it runs, else "quit", "script", "until", "error" or "signal".
  explicit RunLoop(RunOptions opts) : opts_(std::move(opts)) {}
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Reads the script and checks the options, before anything is opened. False (the message
  // on stderr, exit status 2) on bad input.
  bool prepare();
  // Opens the game (data dir, log, store, engine), attaches the script and opens the trace.
  // False with status() set and the message on stderr.
  bool open(const CommonOptions& common, bool headless);
  // The same on a session of the caller's (tests).
  bool open(std::unique_ptr<GameSession> session);
  // Loads the first scene; false with status() set and the errors on stderr.
  bool load_first_scene();
  // open() and load_first_scene().
  bool begin(const CommonOptions& common, bool headless) { return open(common, headless) && load_first_scene(); }

  // Runs one frame at unscaled run time `now` that lasted `dt` seconds (0 for the first).
  // False once the run has ended (a quit line, Exit_Game, the script's end, --until, a script
  // error); nothing more runs then.
  bool frame(double now, double dt);
  // The platform's own end of the run (the window closed).
  void quit() { end("quit"); }
  // Writes the trace's end event and flushes it; returns the exit status (0, or 2 after a
  // script error). Called once.
  int finish();

  bool running() const { return reason_.empty(); }
  // The script's header (after prepare()).
  const ScriptHeader& header() const { return header_; }
  // The run is recorded (frames of exactly 1/60 s, then).
  bool recording() const { return !opts_.record.empty(); }
  const std::string& reason() const { return reason_; }
  int status() const { return status_; }
  eng::Engine& engine() { return session_->engine(); }
  GameSession& session() { return *session_; }
  ScriptDriver& script() { return *script_; }

 private:
  void dump_positions();
  // The options with the script's header filled in where the command line left them open, and
  // a recording's choices fixed (the clock and the network it starts with).
  CommonOptions with_header(const CommonOptions& common) const;
  // The recording's header, written at the first frame (the screen size is known by then).
  void write_record_header();
  int record_line(const ScriptLine& l, double now);
  int first_scene() const;
  // A trace line could not be written: says so, status 1, the run ends.
  bool trace_failed();
  void end(const std::string& why) {
    if (reason_.empty()) reason_ = why;
  }
  RunOptions opts_;
  std::vector<ScriptLine> lines_;
  ScriptHeader header_;
  CommonOptions recorded_;  // the options the recorded run started with
  std::FILE* record_ = nullptr;
  int record_lines_ = 0;
  bool record_failed_ = false;
  std::unique_ptr<GameSession> session_;
  std::unique_ptr<ScriptDriver> script_;
  std::FILE* trace_file_ = nullptr;
  std::FILE* positions_ = nullptr;
  uint64_t frames_ = 0;
  double until_ = 1e300;
  double now_ = 0;
  ScriptDriver::Status st_ = ScriptDriver::Status::Running;
  std::string reason_;
  int status_ = 0;
  bool finished_ = false;
  bool signals_installed_ = false;
  bool trace_reported_ = false;
  struct sigaction old_term_ {}, old_int_ {};
};

}  // namespace app
