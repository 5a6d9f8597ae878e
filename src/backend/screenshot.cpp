/*
 * Resolves where a screenshot goes and encodes RGBA pixels there as a PNG. The stb encoder is
 * compiled privately into this unit and hands its bytes to a callback that writes to a file opened
 * here. Checks run in order (buffer, folder, open, write), and the first failure fills err and
 * returns false.
 */
#include "backend/screenshot.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace backend {

namespace fs = std::filesystem;

std::string screenshot_path(const std::string& path, const std::string& data_dir) {
  fs::path p(path);
  if (p.is_absolute()) return path;
  return (fs::path(data_dir) / "screenshots" / p).string();
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h, std::string& err) {
  // Rows are tightly packed at four bytes a pixel, so a 2x3 picture needs exactly 24 bytes.
  if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
    err = path + ": no picture to write (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  fs::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) {
    fs::create_directories(p.parent_path(), ec);
    if (ec) {
      err = path + ": cannot create folder " + p.parent_path().string() + ": " + ec.message();
      return false;
    }
  }
  // Opened here rather than by stb, so that a failure says why; a symbolic link in the
  // picture's place is not followed (its target is not ours to overwrite).
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    // Taken before close, which may overwrite errno.
    const int e = errno;
    if (fd >= 0) ::close(fd);
    err = path + ": cannot be written: " +
          (e == ELOOP ? std::string("it is a symbolic link, which the game does not follow") : std::strerror(e));
    return false;
  }
  struct Sink {
    std::FILE* file;
    bool failed = false;
  } sink{f};
  // The callback returns nothing to stb, so a short write is remembered in the sink.
  auto put = [](void* ctx, void* data, int size) {
    auto* s = static_cast<Sink*>(ctx);
    if (std::fwrite(data, 1, static_cast<size_t>(size), s->file) != static_cast<size_t>(size)) s->failed = true;
  };
  // Cleared so that an older error is not reported as the cause.
  errno = 0;
  int ok = stbi_write_png_to_func(put, &sink, w, h, 4, rgba.data(), w * 4);
  int saved = errno;
  // Closing flushes what is still buffered, so a full disk may show only here.
  bool closed = std::fclose(f) == 0;
  if (!ok || sink.failed || !closed) {
    if (!saved) saved = errno;
    err = path + ": writing the PNG failed" + (saved ? std::string(": ") + std::strerror(saved) : std::string());
    return false;
  }
  return true;
}

}  // namespace backend
