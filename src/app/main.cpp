// hoprush: the game window, headless runs, the saved progress editor and the scene checker.
#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>

#include "app/commands.h"
#include "app/headless.h"
#include "app/window_main.h"

namespace {

// Numbers of the command line as written; read by the program's one number parser after
// the options are parsed, so "-1", " 5", "nan" and values beyond the type are refused.
struct NumberTexts {
  std::string seed, until, play_scene, run_scene;
};

void add_common(CLI::App* app, app::CommonOptions& o, NumberTexts& n) {
  app->add_option("--data-dir", o.data_dir, "Where saved progress, the log and screenshots live")
      ->type_name("DIR");
  app->add_option("--assets", o.assets_dir, "Where scenes, templates and clips are read from")->type_name("DIR");
  app->add_option("--seed", n.seed, "Seed of every random draw of the run (0 to 18446744073709551615)")
      ->type_name("N");
  app->add_flag("--offline", o.offline, "The device reports no network connection");
  app->add_option("--clock", o.clock, "The local wall clock starts at this time")
      ->type_name("YYYY-MM-DDTHH:MM:SS");
  app->add_option("--ads", o.ads, "Outcome of every simulated ad video")
      ->check(CLI::IsMember({"finish", "skip", "fail", "none"}));
  app->add_option("--platform", o.platform,
                  "The runtime platform the game sees (ad identifiers, store page); default android")
      ->check(CLI::IsMember({"android", "ios", "other"}));
  app->add_flag("-v,--verbose", o.verbose, "Show information lines of the log on stderr");
}

}  // namespace

int main(int argc, char** argv) {
  const auto process_start = std::chrono::steady_clock::now();
  CLI::App cli{"Hop Rush: hop along the course, past hurdles and zombies.\n"
               "Without a command the game window opens on the main menu."};
  cli.name("hoprush");
  cli.require_subcommand(0, 1);
  app::CommonOptions common;
  NumberTexts numbers;
  add_common(&cli, common, numbers);

  app::WindowOptions win;
  win.process_start = process_start;
  auto* play = cli.add_subcommand("play", "Open the game window");
  add_common(play, common, numbers);
  play->add_option("--scene", numbers.play_scene, "Build index of the first scene (0 menu, 1-12 levels, 13 shop)")
      ->type_name("N");
  play->add_option("--size", win.size, "Window size")->type_name("WxH");
  play->add_flag("--fullscreen", win.fullscreen, "Start in full screen (F11 switches)");
  play->add_option("--script", win.script, "Drive the window with a script (times in real seconds)")
      ->type_name("FILE");
  play->add_option("--record", win.record,
                   "Record the play as a script (header, then every input at its frame) for run --headless --script")
      ->type_name("FILE");
  play->add_option("--trace", win.trace, "Write the trace (JSON Lines) to FILE, or - for stdout")->type_name("FILE|-");
  play->add_flag("--reduced-motion", common.reduced_motion,
                 "Less motion: no view shake, a calm outline instead of the red flash on a hit, less confetti");

  const std::string script_help =
      "Scripts: one TIME COMMAND [ARGS] per line, TIME in seconds since the start, # starts a comment.\n"
      "  down NAME | up [NAME] | click NAME    press, release or click the UI object NAME\n"
      "  key KEY                              a key press (Space, Escape, ...)\n"
      "  call TYPE.OPERATION [ARG]            run an operation of the scene's TYPE component\n"
      "  focus lost | focus gained            the window loses or regains focus (a run pauses)\n"
      "  touch down|up|move X Y               the pointer at screen pixel X Y (what a recording holds)\n"
      "  pad down|up BUTTON                   a game pad button (a, b, x, y, start, back, leftshoulder,\n"
      "                                       rightshoulder, dpup, dpdown, dpleft, dpright, ...)\n"
      "  pad axis AXIS VALUE                  a stick or trigger (leftx, lefty, rightx, righty, lefttrigger,\n"
      "                                       righttrigger), -1 to 1\n"
      "  pad added | pad removed              a game pad is plugged in or pulled out (a run pauses)\n"
      "  ad close | ad tap | ad banner        the player closes or taps the ad shown, or taps the banner\n"
      "  resize WxH                           the window is resized (the pointer's pixels change)\n"
      "  screenshot PATH                      write what the window shows (window only)\n"
      "  quit                                 end the run\n"
      "Before the first timed line a header may name the run, one NAME VALUE a line, as play --record\n"
      "writes it: scene N, seed N, clock YYYY-MM-DDTHH:MM:SS, ads finish|skip|fail|none|player,\n"
      "platform android|ios|other, network up|down, size WxH. What the command line sets wins.\n"
      "A script that cannot be read or parsed is refused before the run starts (status 2, nothing\n"
      "saved changes). A line that fails while the run goes on (a NAME or TYPE.OPERATION that is not\n"
      "there at that moment) ends the run with status 2 and a message naming the line; what the run\n"
      "saved before that line stays saved, as in a play.";
  play->footer(script_help);

  app::HeadlessOptions hl;
  bool headless = false;
  auto* run = cli.add_subcommand("run", "Run the game without a window, as fast as the machine allows");
  add_common(run, common, numbers);
  run->add_flag("--headless", headless, "Run without a window (required)");
  run->add_option("--scene", numbers.run_scene, "Build index of the first scene")->type_name("N");
  run->add_option("--script", hl.script, "Script of timed input commands")->type_name("FILE");
  run->add_option("--until", numbers.until,
                  "End the run at this unscaled time, 0 or more (default: the script's end, or 600 s)")
      ->type_name("SECONDS");
  run->add_option("--trace", hl.trace, "Write the trace (JSON Lines) to FILE, or - for stdout")->type_name("FILE|-");
  run->add_flag("--summary", hl.summary, "Print a readable account of the run");
  run->add_flag("--reduced-motion", common.reduced_motion, "The calmer cues of play --reduced-motion (the game plays the same)");
  run->add_option("--positions", hl.positions,
                  "Write the exact world pose of every object each frame (to compare platforms bit for bit)")
      ->type_name("FILE");
  run->footer(script_help);

  std::vector<std::string> prefs_args;
  auto* prefs = cli.add_subcommand("prefs", "Read and edit the saved progress");
  add_common(prefs, common, numbers);
  prefs->add_option("action", prefs_args, "list | get KEY | set KEY INT | set-text KEY TEXT | delete KEY");
  prefs->footer("  list               KEY=VALUE lines sorted by key, texts in double quotes\n"
                "  get KEY            the value alone; exit 1 when the key is missing\n"
                "  set KEY INT        store a 32-bit integer\n"
                "  set-text KEY TEXT  store a text\n"
                "  delete KEY         remove a key");

  std::vector<std::string> check_files;
  auto* check = cli.add_subcommand("check", "Validate scene files (all built-in scenes when none is named)");
  add_common(check, common, numbers);
  check->add_option("files", check_files, "Scene files")->type_name("FILE...");

  cli.footer("Exit status: 0 success, 1 internal failure (or a trace that cannot be written), 2 bad input.\n"
             "SIGTERM and SIGINT end a run cleanly: the trace and the saved progress are written out,\n"
             "the trace ends with reason \"signal\", and the status is 128 + the signal number.\n"
             "Data directory: $XDG_DATA_HOME/hoprush, else ~/.local/share/hoprush.");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "hoprush: " << e.what() << "\n(see hoprush --help)\n";
    return 2;
  }
  // Until a command opens its log, diagnostics go to stderr: stdout carries only the trace,
  // check's results and prefs output.
  {
    auto early = spdlog::stderr_color_mt("hoprush-early");
    early->set_level(common.verbose ? spdlog::level::info : spdlog::level::warn);
    early->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    spdlog::set_default_logger(early);
  }
  try {
    if (!numbers.seed.empty()) common.seed = app::seed_option(numbers.seed);
    if (!numbers.until.empty()) hl.until = app::until_option(numbers.until);
    for (auto [text, out] : {std::pair{&numbers.play_scene, &win.scene}, std::pair{&numbers.run_scene, &hl.scene}})
      if (!text->empty()) *out = app::scene_option(*text);
    // A script's header chooses what the command line leaves open.
    win.scene_set = !numbers.play_scene.empty();
    hl.scene_set = !numbers.run_scene.empty();
    for (CLI::App* a : {&cli, play, run})
      if (a->get_option("--platform")->count() > 0) common.platform_set = true;
  } catch (const app::BadInput& e) {
    std::cerr << "hoprush: " << e.what() << "\n";
    return 2;
  }

  try {
    if (*run) {
      if (!headless) {
        std::cerr << "hoprush run: add --headless (the window is hoprush play)\n";
        return 2;
      }
      return app::run_headless(common, hl);
    }
    if (*prefs) return app::run_prefs(common, prefs_args);
    if (*check) return app::run_check(common, check_files);
    return app::run_window(common, win);
  } catch (const std::invalid_argument& e) {
    std::cerr << "hoprush: " << e.what() << "\n";
    return 2;
  } catch (const app::BadInput& e) {
    std::cerr << "hoprush: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "hoprush: internal failure: " << e.what() << "\n";
    spdlog::critical("internal failure: {}", e.what());
    return 1;
  }
}
