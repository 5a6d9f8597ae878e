// A PNG the window wrote (a screenshot), read back as RGB for tests to look at.
#pragma once
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

namespace test {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  // False when the file is missing or not a PNG.
  bool load(const std::filesystem::path& p);
  // The pixel at (x, y) from the top left: three bytes.
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
  // Pixels in [x0, x1) × [y0, y1) for which `f(r, g, b)` holds.
  int count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& f) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) n += f(at(x, y)[0], at(x, y)[1], at(x, y)[2]);
    return n;
  }
};

}  // namespace test
