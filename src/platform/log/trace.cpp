/*
 * Stamps each event with frame and times, hands it to the listener, then writes it to the file as
 * one JSON line. The first write failure stays in write_error_ for close() to report.
 */
#include "platform/log/trace.h"

#include <cerrno>
#include <cmath>

#include "platform/time/time.h"

namespace eng {

Trace::~Trace() {
  if (file_) {
    std::fflush(file_);
    if (own_) std::fclose(file_);
  }
}

void Trace::open(std::FILE* file, bool own) {
  file_ = file;
  own_ = own;
}

void Trace::emit(const char* ev, nlohmann::ordered_json fields) {
  if (!on()) return;
  nlohmann::ordered_json line;
  line["f"] = time_.frame();
  // Sums of 1/60 s drift in the last digits: keep the times readable (1.0, not 1.0000000000000013).
  auto tidy = [](double v) { return std::round(v * 1e9) / 1e9; };
  line["t"] = tidy(time_.unscaled_time());
  line["gt"] = tidy(time_.time());
  line["ev"] = ev;
  // Added after the stamps, so a field named like one of them replaces its value.
  for (auto& [k, v] : fields.items()) line[k] = std::move(v);
  if (listener) listener(line);
  if (!file_) return;
  // Invalid UTF-8 becomes the replacement character instead of throwing.
  std::string s = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  s.push_back('\n');
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size() && !write_error_) write_error_ = errno ? errno : EIO;
}

void Trace::flush() {
  if (file_ && std::fflush(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
}

bool Trace::close() {
  flush();
  if (file_ && own_ && std::fclose(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
  // Keeps the destructor from closing the file a second time.
  file_ = nullptr;
  return write_error_ == 0;
}

}  // namespace eng
