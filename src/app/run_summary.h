// A readable account of a run, one line per event, for people (the trace is for programs).
#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace app {

// One line for a trace event, or "" for events not worth a line.
std::string summary_line(const nlohmann::ordered_json& ev);

}  // namespace app
