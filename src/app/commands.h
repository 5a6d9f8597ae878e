// The tool commands: the saved progress editor and the scene checker.
#pragma once
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/store/preference_store.h"

namespace app {

// prefs list | get KEY | set KEY INT | set-text KEY TEXT | delete KEY
int run_prefs(const CommonOptions& common, const std::vector<std::string>& args);
// One line of `prefs list`: KEY=INT or KEY="TEXT", one line whatever the key and text hold.
std::string prefs_list_line(const std::string& key, const eng::PrefValue& value);
// check [FILE...]: every built-in scene when no file is named.
int run_check(const CommonOptions& common, const std::vector<std::string>& files);

}  // namespace app
