// hoprush: the game window, headless runs, the saved progress editor and the scene checker.
#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/headless.h"
#include "app/window_main.h"

namespace {

// The command line's options, built from its one declaration (app/command_line.h): CLI11 reads
// the texts; each row's own check turns them into values, once the whole line is read.
struct Parser {
  CLI::App cli{"Hop Rush: hop along the course, past hurdles and zombies.\n"
               "Without a command the game window opens on the main menu."};
  // One text per row of the option table. CLI11 keeps a reference to each slot and writes to it
  // while parsing, so the vector must keep its size once add() has run.
  std::vector<std::string> texts = std::vector<std::string>(app::option_table().size());
  // A row may be registered on the main app and again on a command, so each row keeps a list of
  // its options.
  std::vector<std::vector<CLI::Option*>> given = std::vector<std::vector<CLI::Option*>>(app::option_table().size());

  // Registers on `sub` the rows whose places include a bit of `place`. Call it before the parse,
  // since take() looks only at the options collected here.
  void add(CLI::App* sub, unsigned place) {
    const auto& table = app::option_table();
    for (size_t i = 0; i < table.size(); ++i) {
      const app::OptionSpec& o = table[i];
      if (!(o.places & place)) continue;
      // A row without a value name becomes a flag. Flags write no text, so their slot stays empty
      // and the row's check receives an empty string.
      CLI::Option* opt = o.value.empty()
                             ? sub->add_flag(std::string(o.names))->description(std::string(o.help))
                             : sub->add_option(std::string(o.names), texts[i], std::string(o.help))
                                   ->type_name(std::string(o.value));
      given[i].push_back(opt);
    }
  }
  // Every option given, checked and stored, in the table's order.
  void take(app::CommandLine& out) {
    const auto& table = app::option_table();
    for (size_t i = 0; i < table.size(); ++i)
      for (CLI::Option* opt : given[i])
        if (opt->count() > 0) {
          // A row is taken once, even when it was given both before and after the command name:
          // both options share the same text slot, so a second call would bring nothing new. A
          // check that refuses its text throws BadInput out of here to main.
          table[i].take(texts[i], out);
          break;
        }
  }
};

}  // namespace

// Works in stages: declare the options, parse, check the values, set up early logging, then run
// one command. A failure in the parse or the check returns 2 before any command has started.
int main(int argc, char** argv) {
  // Taken before anything else, so that the window's start time includes the parsing.
  const auto process_start = std::chrono::steady_clock::now();
  Parser p;
  CLI::App& cli = p.cli;
  cli.name("hoprush");
  // No command or one, so that the bare program name is accepted.
  cli.require_subcommand(0, 1);
  // Without a command: the window, with the window's options.
  p.add(&cli, app::kPlay);

  auto* play = cli.add_subcommand("play", "Open the game window");
  p.add(play, app::kPlay);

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

  auto* run = cli.add_subcommand("run", "Run the game without a window, as fast as the machine allows");
  p.add(run, app::kRun);
  run->footer(script_help);

  // Declared before the parse because the positional arguments of prefs and check are bound
  // straight to its members. The table's options arrive later, through Parser::take.
  app::CommandLine line;
  auto* prefs = cli.add_subcommand("prefs", "Read and edit the saved progress");
  p.add(prefs, app::kPrefs);
  prefs->add_option("action", line.prefs_args, "list | get KEY | set KEY INT | set-text KEY TEXT | delete KEY");
  prefs->footer("  list               KEY=VALUE lines sorted by key, texts in double quotes\n"
                "  get KEY            the value alone; exit 1 when the key is missing\n"
                "  set KEY INT        store a 32-bit integer\n"
                "  set-text KEY TEXT  store a text\n"
                "  delete KEY         remove a key");

  auto* check = cli.add_subcommand("check", "Validate scene files (all built-in scenes when none is named)");
  p.add(check, app::kCheck);
  check->add_option("files", line.check_files, "Scene files")->type_name("FILE...");

  cli.footer(std::string("Exit status: 0 success, 1 internal failure (or a trace that cannot be written), 2 bad input.\n"
                         "SIGTERM and SIGINT end a run cleanly: the trace and the saved progress are written out,\n"
                         "the trace ends with reason \"signal\", and the status is 128 + the signal number.\n") +
             app::kEnvironmentHelp);

  try {
    // CLI11 reports a request for help or version by throwing. Those types derive from ParseError,
    // so their handlers must stand before the general one, or asking for help would end with
    // status 2.
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    // CLI11 has exit codes of its own for parse errors. Returning 2 here keeps to the statuses
    // listed in the help footer.
    std::cerr << "hoprush: " << e.what() << "\n(see hoprush --help)\n";
    return 2;
  }
  // Every option is checked here, before anything is made (data dir, store, log).
  try {
    // A subcommand converts to true once it has been parsed. Both "play" and no command at all end
    // up as Play.
    line.command = *run ? app::Command::Run : *prefs ? app::Command::Prefs : *check ? app::Command::Check
                                                                             : app::Command::Play;
    // A recording's header chooses the scene where the command line does not.
    line.window.scene_set = line.headless.scene_set = false;
    // Runs after the scene flags are cleared, so that whatever a row stores in them stays. The
    // check of the whole line comes last because it needs every value in place.
    p.take(line);
    app::check_command_line(line);
  } catch (const app::BadInput& e) {
    std::cerr << "hoprush: " << e.what() << "\n";
    return 2;
  }
  line.window.process_start = process_start;
  app::CommonOptions& common = line.common;
  // Until a command opens its log, diagnostics go to stderr: stdout carries only the trace,
  // check's results and prefs output.
  {
    // spdlog refuses a second logger of the same name, so this block can run only once in a
    // process.
    auto early = spdlog::stderr_color_mt("hoprush-early");
    early->set_level(common.verbose ? spdlog::level::info : spdlog::level::warn);
    early->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    spdlog::set_default_logger(early);
  }
  try {
    switch (line.command) {
      // The final true tells the run that the process exits right after it, which lets it leave
      // the engine's cleanup to the exit.
      case app::Command::Run: return app::run_headless(common, line.headless, true);
      case app::Command::Prefs: return app::run_prefs(common, line.prefs_args);
      case app::Command::Check: return app::run_check(common, line.check_files);
      case app::Command::Play: break;
    }
    // Reached only for Play, whose case breaks out of the switch while the others return.
    return app::run_window(common, line.window);
  } catch (const std::invalid_argument& e) {
    // The session reports a bad --platform or --ads this way. The two specific handlers must
    // precede std::exception, their common base, or bad input would be reported as an internal
    // failure with status 1.
    std::cerr << "hoprush: " << e.what() << "\n";
    return 2;
  } catch (const app::BadInput& e) {
    // Also catches AlreadyRunning, which derives from BadInput, when a command lets it through.
    std::cerr << "hoprush: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "hoprush: internal failure: " << e.what() << "\n";
    // Goes to the default logger as well as to stderr; critical passes the early logger's level
    // with or without --verbose.
    spdlog::critical("internal failure: {}", e.what());
    return 1;
  }
}
