// Which GL the game draws with. A software GL (Mesa's llvmpipe, SwiftShader) shades every
// pixel on the CPU, so the window and the renderer take their cheap paths on one.
#pragma once

#include <string>

namespace backend {

// True for the names software rasterisers give themselves.
bool is_software_renderer(const std::string& renderer_name);

// Before a context exists: whether the GL about to be opened will be a software one
// (LIBGL_ALWAYS_SOFTWARE on desktops; in the browser, what a throwaway WebGL 2 context says).
bool software_gl_expected();

// The current context's renderer. Browsers report "WebKit WebGL" as GL_RENDERER; the name of
// the GL underneath comes from the debug-renderer extension where the browser offers it.
std::string gl_renderer_name();

}  // namespace backend
