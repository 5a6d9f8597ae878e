/*
 * Keeps an off-screen framebuffer with its two renderbuffers, and copies pixels out of whichever
 * framebuffer is bound for reading. The GL names are made by the first resize and reused by later
 * ones, which replace only the storage.
 */
#include "backend/framebuffer.h"

#include "backend/gl.h"

#include <cstring>

namespace backend {

Framebuffer::~Framebuffer() {
  if (fbo_) {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(2, rb_);
  }
}

bool Framebuffer::resize(int w, int h) {
  // This return leaves the current binding alone, while a real resize ends with this framebuffer
  // bound; call bind before drawing either way.
  if (fbo_ && w == w_ && h == h_) return true;
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(2, rb_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, rb_[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, rb_[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb_[1]);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // A failure records size 0 × 0, so asking for the same size again retries and does not take the
  // early return.
  w_ = ok ? w : 0;
  h_ = ok ? h : 0;
  return ok;
}

void Framebuffer::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

void read_rgba(int w, int h, std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> raw(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL's rows run bottom-up; pictures run top-down.
  rgba.resize(raw.size());
  // With h = 3, picture row 0 comes from raw row 2.
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(rgba.data() + static_cast<size_t>(y) * row, raw.data() + static_cast<size_t>(h - 1 - y) * row, row);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // what is shown is opaque
}

}  // namespace backend
