// The diagnostic log: levels, stderr and the log file (spdlog), and the trace's `log` event.
#pragma once
#include <string>
#include <string_view>

namespace eng {

class Trace;

// Sets up spdlog's default logger: stderr (warnings and up unless verbose) and `file` (all levels).
void init_logging(const std::string& file, bool verbose);

class Log {
 public:
  explicit Log(Trace* trace = nullptr) : trace_(trace) {}
  void set_trace(Trace* t) { trace_ = t; }
  void info(std::string_view text);
  void warning(std::string_view text);
  void error(std::string_view text);

 private:
  Trace* trace_;
};

}  // namespace eng
