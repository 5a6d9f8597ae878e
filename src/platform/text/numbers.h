// The one way the program reads a number from a text (command-line options, `prefs set`,
// script times and arguments, button arguments): the whole text, no blanks around it, no
// leading '+', and a value that fits the type; anything else is refused, never wrapped.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace eng {

std::optional<int32_t> parse_int32(std::string_view text);
std::optional<int64_t> parse_int64(std::string_view text);
std::optional<uint64_t> parse_uint64(std::string_view text);
// A finite decimal number ("1.5", "-2", "1e3"); nan, inf and hex floats are refused.
std::optional<double> parse_finite(std::string_view text);

}  // namespace eng
