/*
 * Finds the name of the GL renderer and recognises software ones by substrings of that name. In
 * the browser both questions go through hr_webgl_renderer, which returns a heap string its caller
 * must free.
 */
#include "backend/gl_info.h"

#include "backend/gl.h"

#include <cstdlib>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The name of the GL under a WebGL context, or "" where the browser hides it. `ctx` null: a
// throwaway WebGL 2 context on a canvas of its own.
EM_JS(char*, hr_webgl_renderer, (int current), {
  let gl = current ? (typeof GLctx !== 'undefined' ? GLctx : null) : null;
  if (!gl) {
    // A failed context leaves gl null and the name empty, which software_gl_expected takes as not
    // software.
    try { gl = document.createElement('canvas').getContext('webgl2'); } catch (e) { gl = null; }
  }
  let name = '';
  if (gl) {
    const ext = gl.getExtension('WEBGL_debug_renderer_info');
    name = String(gl.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '');
    if (!current) {
      // Gives the throwaway context up at once, since browsers limit how many may be live.
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
  }
  return allocateUTF8(name);
});
#endif

namespace backend {

bool is_software_renderer(const std::string& name) {
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
         name.find("SwiftShader") != std::string::npos;
}

bool software_gl_expected() {
#ifdef __EMSCRIPTEN__
  char* name = hr_webgl_renderer(0);
  const bool sw = name && is_software_renderer(name);
  std::free(name);
  return sw;
#else
  const char* sw = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty and "0" mean no; other values, such as "1", mean yes.
  return sw && *sw && std::strcmp(sw, "0") != 0;
#endif
}

std::string gl_renderer_name() {
#ifdef __EMSCRIPTEN__
  char* name = hr_webgl_renderer(1);
  std::string out = name ? name : "";
  std::free(name);
  if (!out.empty()) return out;
#endif
  const GLubyte* s = glGetString(GL_RENDERER);
  // glGetString can return null, which must not reach the std::string constructor.
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

}  // namespace backend
