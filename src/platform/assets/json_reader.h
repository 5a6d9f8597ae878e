// Reads the JSON of a data file (scene, template, clip, sound recipe): every failure comes
// back as a LoadError naming the file, the line and column and, where the parser had got
// to a value, its JSON pointer (a number beyond a double's range, too deep a nesting, a file
// too large); nothing escapes as an exception.
#pragma once
#include <cstddef>
#include <string>

#include "platform/assets/assets.h"

namespace eng {

// Data files are small; anything larger than this is refused before it is read.
constexpr size_t kMaxDataFileBytes = 4u << 20;
// Arrays and objects nest at most this deep in a data file.
constexpr int kMaxJsonDepth = 128;

// `key` as one token of a JSON pointer ('~' as "~0", '/' as "~1").
std::string json_pointer_token(const std::string& key);
// Parses `text` (from `file`); false with `err` set.
bool parse_json_text(const std::string& file, const std::string& text, json& out, LoadError& err);
// Reads and parses `file`; false with `err` set (unreadable, a directory, too large, not JSON).
bool read_json_file(const std::string& file, json& out, LoadError& err);
// Reads a whole text file of at most `max_bytes`; false with `err` ("line 0" style left to
// the caller: err.path stays empty).
bool read_text_file(const std::string& file, size_t max_bytes, std::string& out, LoadError& err);

}  // namespace eng
