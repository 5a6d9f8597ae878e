// Headless runs: the game without a window, frame by frame at exactly 1/60 s, as fast as
// the machine allows.
#pragma once
#include <optional>
#include <string>

#include "app/options.h"

namespace app {

struct HeadlessOptions {
  int scene = 0;
  bool scene_set = true;  // false: a script's header may choose the scene
  std::string script;
  std::optional<double> until;
  std::string trace;  // file, "-" for stdout, empty for none
  bool summary = false;  // print a readable account of the run on stdout
  std::string positions;  // file for the exact world poses of every frame, empty for none
};

// Runs; returns the exit status (0 ok, 1 internal failure, 2 bad input). With `process_ends`
// (the program's own run, which exits right after) the parsed scene files are left for the
// exit to free.
int run_headless(const CommonOptions& common, const HeadlessOptions& opts, bool process_ends = false);

}  // namespace app
