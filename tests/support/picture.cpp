/*
 * Decodes image files into packed RGB through a file-local stb_image.
 */
#include "support/picture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

namespace test {

bool Picture::load(const std::filesystem::path& p) {
  int n = 0;
  // The 3 forces RGB whatever n reports, so 2×2 pixels fill 12 bytes.
  unsigned char* d = stbi_load(p.c_str(), &w, &h, &n, 3);
  if (!d) return false;
  rgb.assign(d, d + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  stbi_image_free(d);
  return true;
}

}  // namespace test
