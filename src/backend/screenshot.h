// Screenshots: RGBA pixels written as PNG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace backend {

// Where a script's screenshot path goes: relative paths under DATA_DIR/screenshots/.
std::string screenshot_path(const std::string& path, const std::string& data_dir);

// Writes `rgba` (w × h, rows from the top) to `path` as a PNG, creating missing folders.
// False with `err` naming the file and the reason when it cannot be written.
bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h, std::string& err);

}  // namespace backend
