#include "platform/text/numbers.h"

#include <charconv>
#include <cmath>

namespace eng {

namespace {

template <class T>
std::optional<T> parse_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<int32_t> parse_int32(std::string_view text) { return parse_integer<int32_t>(text); }
std::optional<int64_t> parse_int64(std::string_view text) { return parse_integer<int64_t>(text); }
std::optional<uint64_t> parse_uint64(std::string_view text) { return parse_integer<uint64_t>(text); }

std::optional<double> parse_finite(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace eng
