// Background jobs. Where the platform has threads a job runs on one at once; in the browser,
// where threads need cross-origin isolation, it runs on the main loop when its result is
// first asked for. Callers write the same code for both.
#pragma once
#include <future>
#include <utility>

namespace eng {

#ifdef __EMSCRIPTEN__
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

template <class F>
auto start_job(F&& f) {
  return std::async(kHasThreads ? std::launch::async : std::launch::deferred, std::forward<F>(f));
}

}  // namespace eng
