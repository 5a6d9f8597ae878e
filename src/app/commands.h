// The tool commands: the saved progress editor and the scene checker.
#pragma once
#include <string>
#include <vector>

#include "app/options.h"

namespace app {

// prefs list | get KEY | set KEY INT | set-text KEY TEXT | delete KEY
int run_prefs(const CommonOptions& common, const std::vector<std::string>& args);
// check [FILE...]: every built-in scene when no file is named.
int run_check(const CommonOptions& common, const std::vector<std::string>& files);

}  // namespace app
