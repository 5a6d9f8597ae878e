/*
 * Builds one spdlog logger from a stderr sink and an optional file sink and makes it the process
 * default. Log's methods write to that default and copy each line to the trace when it is on, so
 * init_logging() has to run before the first line.
 */
#include "platform/log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/log/trace.h"

namespace eng {

void init_logging(const std::string& file, bool verbose) {
  std::vector<spdlog::sink_ptr> sinks;
  auto err = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  err->set_level(verbose ? spdlog::level::info : spdlog::level::warn);
  sinks.push_back(err);
  if (!file.empty()) {
    // The log names the player's files and progress: private to them, whatever the umask.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // The mode passed to open() counts only when the file is created; this narrows one that
      // already exists.
      fchmod(fd, 0600);
      ::close(fd);
    }
    try {
      // Appends (false: no truncation) and throws when the file cannot be opened; the run then
      // goes on with stderr alone.
      auto f = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, false);
      f->set_level(spdlog::level::info);
      sinks.push_back(f);
    } catch (const spdlog::spdlog_ex& e) {
      // Sent straight to the sink, since the logger does not exist yet.
      err->log(spdlog::details::log_msg("hoprush", spdlog::level::warn,
                                        std::string("cannot open log file ") + file + ": " + e.what()));
    }
  }
  auto logger = std::make_shared<spdlog::logger>("hoprush", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
  logger->flush_on(spdlog::level::info);
  // A log file that stops taking lines (a full disk) is said once on stderr, not at every line.
  auto told = std::make_shared<std::atomic<bool>>(false);
  // spdlog keeps a copy of this handler, so the flag is shared through a pointer; exchange lets
  // just one thread print.
  logger->set_error_handler([told, file](const std::string& why) {
    if (told->exchange(true)) return;
    std::fprintf(stderr, "hoprush: the log file %s cannot be written (%s); log lines go to stderr only\n",
                 file.c_str(), why.c_str());
  });
  spdlog::set_default_logger(logger);
}

static void trace_line(Trace* t, const char* level, std::string_view text) {
  if (t && t->on()) t->emit("log", {{"level", level}, {"text", std::string(text)}});
}

void Log::info(std::string_view text) {
  // Passed as an argument, not as the format, so braces in the text are printed as they are.
  spdlog::info("{}", text);
  trace_line(trace_, "info", text);
}
void Log::warning(std::string_view text) {
  spdlog::warn("{}", text);
  trace_line(trace_, "warning", text);
}
void Log::error(std::string_view text) {
  spdlog::error("{}", text);
  trace_line(trace_, "error", text);
}

}  // namespace eng
