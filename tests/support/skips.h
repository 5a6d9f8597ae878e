// What the browser build's runtime (WebAssembly under node) lacks, for the few tests that
// need it: they skip there, saying why, and run everywhere else.
#pragma once
#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define HOPRUSH_NEEDS_PROCESSES() \
  GTEST_SKIP() << "starts or kills separate processes: WebAssembly under node has no fork or exec"
#define HOPRUSH_NEEDS_FILE_LOCKS() \
  GTEST_SKIP() << "needs file locks between processes: WebAssembly under node has none"
#define HOPRUSH_NEEDS_RESOURCE_LIMITS() \
  GTEST_SKIP() << "needs resource limits (setrlimit): WebAssembly under node has none"
#else
#define HOPRUSH_NEEDS_PROCESSES() (void)0
#define HOPRUSH_NEEDS_FILE_LOCKS() (void)0
#define HOPRUSH_NEEDS_RESOURCE_LIMITS() (void)0
#endif
