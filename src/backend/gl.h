// OpenGL for the backend: through libepoxy on desktops; in the browser, WebGL 2 through the
// OpenGL ES 3.0 header (the renderer then takes its ES path).
#pragma once
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif
#else
#include <epoxy/gl.h>
#endif
