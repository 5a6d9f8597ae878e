// Drawing off the screen: a framebuffer of a colour and a depth renderbuffer (the scene drawn
// small on a software GL, screenshots at a multiple of the window's size), and reading pixels
// back as pictures. Needs a current GL context; nothing of GL shows through this header.
#pragma once
#include <cstdint>
#include <vector>

namespace backend {

class Framebuffer {
 public:
  Framebuffer() = default;
  ~Framebuffer();
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  // Makes (or remakes) it w × h; false when the GL cannot make it complete.
  bool resize(int w, int h);
  // Binds it for drawing and reading.
  void bind() const;
  unsigned id() const { return fbo_; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  unsigned fbo_ = 0, rb_[2] = {0, 0};
  int w_ = 0, h_ = 0;
};

// The w × h pixels of the framebuffer bound for reading, as opaque RGBA rows from the top.
void read_rgba(int w, int h, std::vector<uint8_t>& rgba);

}  // namespace backend
