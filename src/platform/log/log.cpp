/*
 * Sends log lines through spdlog to stderr and, when it can be opened, a log file, and copies them
 * into the trace. init_logging() builds the sinks first and then installs them as spdlog's default
 * logger, which the Log methods write to. A file that can't be opened costs only a warning, and
 * the run goes on with the stderr sink alone.
 */
#include "platform/log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <memory>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/log/trace.h"

namespace eng {

namespace {
// Log lines appended to a file the logger holds open (opened by us, without following links).
class FdSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  ~FdSink() override { ::close(fd_); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    const char* p = buf.data();
    size_t left = buf.size();
    // write() may take only part of a line, say 40 of 100 bytes; the loop then sends the other 60.
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      // spdlog's logger catches this and passes it to the error handler set in init_logging().
      if (n <= 0) throw spdlog::spdlog_ex("cannot write the log file", errno);
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // Nothing to flush: sink_it_ hands each line to write() and keeps no buffer.
  void flush_() override {}

 private:
  int fd_;
};
}  // namespace

void init_logging(const std::string& file, bool verbose) {
  std::vector<spdlog::sink_ptr> sinks;
  auto err = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  err->set_level(verbose ? spdlog::level::info : spdlog::level::warn);
  sinks.push_back(err);
  if (!file.empty()) {
    // The log names the player's files and progress: private to them, whatever the umask. It
    // is written through the one descriptor opened here, never through a symbolic link.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The mode given to open() counts only for a file it creates; one that already existed
        // gets it here.
        fchmod(fd, 0600);
        auto f = std::make_shared<FdSink>(fd);
        f->set_level(spdlog::level::info);
        sinks.push_back(f);
      } else {
        ::close(fd);
        // Goes straight to the sink, as the logger isn't built yet.
        err->log(spdlog::details::log_msg("hoprush", spdlog::level::warn,
                                          "the log file " + file + " is not a regular file; log lines go to stderr only"));
      }
    } else {
      // Kept at once, since building the message could change errno.
      const int e = errno;
      err->log(spdlog::details::log_msg(
          "hoprush", spdlog::level::warn,
          "cannot open log file " + file + ": " +
              (e == ELOOP ? std::string("it is a symbolic link, which the game does not follow")
                          : std::string(std::strerror(e))) +
              "; log lines go to stderr only"));
    }
  }
  auto logger = std::make_shared<spdlog::logger>("hoprush", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
  logger->flush_on(spdlog::level::info);
  // A log file that stops taking lines (a full disk) is said once on stderr, not at every line.
  auto told = std::make_shared<std::atomic<bool>>(false);
  logger->set_error_handler([told, file](const std::string& why) {
    // exchange() returns the old value, so only the first failure gets past.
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
  // The text is an argument, not the format, so braces in it print as they are.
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
