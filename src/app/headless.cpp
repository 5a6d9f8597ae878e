#include "app/headless.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <iostream>

#include "app/game_session.h"
#include "app/run_summary.h"
#include "app/script_driver.h"
#include "core/game_manager.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

namespace app {

namespace {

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

int run_headless(const CommonOptions& common, const HeadlessOptions& opts) {
  std::vector<ScriptLine> lines;
  if (!opts.script.empty()) {
    ScriptError err;
    if (!parse_script(opts.script, lines, err)) {
      std::cerr << "hoprush: " << err.text() << "\n";
      return 2;
    }
  }
  if (opts.until && *opts.until < 0) {
    std::cerr << "hoprush: --until must not be negative\n";
    return 2;
  }

  GameSession session(common, true);
  eng::Engine& engine = session.engine();
  ScriptDriver script(opts.script, std::move(lines));
  {
    ScriptError err;
    if (!script.attach(engine, err)) {
      std::cerr << "hoprush: " << err.text() << "\n";
      return 2;
    }
  }

  std::FILE* trace_file = nullptr;
  if (opts.trace == "-") engine.trace().open(stdout, false);
  else if (!opts.trace.empty()) {
    trace_file = std::fopen(opts.trace.c_str(), "w");
    if (!trace_file) {
      std::cerr << "hoprush: --trace " << opts.trace << ": cannot be written\n";
      return 2;
    }
    engine.trace().open(trace_file, true);
  }
  if (opts.summary) {
    engine.trace().listener = [](const nlohmann::ordered_json& ev) {
      std::string line = summary_line(ev);
      if (!line.empty()) std::cout << line << "\n";
    };
  }

  auto errors = engine.load_scene(opts.scene);
  if (!errors.empty()) {
    for (auto& e : errors) std::cerr << "hoprush: " << e.text() << "\n";
    return 2;
  }

  const double frame_dt = 1.0 / 60.0;
  const double until = opts.until ? *opts.until : (script.empty() ? 600.0 : 1e300);
  std::string reason;
  int status = 0;
  ScriptDriver::Status st = ScriptDriver::Status::Running;
  double now = 0;
  engine.on_frame_start = [&] { st = script.run_due(engine, now); };
  for (uint64_t f = 0;; ++f) {
    now = static_cast<double>(f) * frame_dt;
    if (now > until + 1e-9) {
      reason = "until";
      break;
    }
    engine.frame(f == 0 ? 0.0 : frame_dt);
    if (st == ScriptDriver::Status::Error) {
      std::cerr << "hoprush: " << script.error().text() << "\n";
      reason = "error";
      status = 2;
      break;
    }
    if (st == ScriptDriver::Status::Quit) {
      reason = "quit";
      break;
    }
    if (!opts.until && !script.empty() && st == ScriptDriver::Status::Done) {
      reason = "script";
      break;
    }
  }
  engine.on_frame_start = nullptr;
  if (engine.trace().on())
    engine.trace().emit("end", {{"reason", reason},
                                {"scene", engine.active_build_index()},
                                {"time_scale", engine.time().time_scale()},
                                {"game", game_state(engine)}});
  engine.trace().flush();
  return status;
}

}  // namespace app
