#include "platform/text/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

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
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // Older libc++ (the browser build's) has no floating-point from_chars: strtod in the "C"
  // locale reads the same numbers, once what from_chars refuses and strtod takes is turned
  // away (leading spaces, a plus sign, hexadecimal).
  size_t i = text[0] == '-' ? 1 : 0;
  if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return std::nullopt;
  if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) return std::nullopt;
  std::string copy(text);
  char* end = nullptr;
  v = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return std::nullopt;
#else
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
#endif
  return v;
}

}  // namespace eng
