// Timed routines: C++20 coroutines that wait in game time.
//   eng::Routine Loading(int level) { show(); co_await eng::wait(2.0); load(level); }
// A routine starts running at once when started and stops at its first wait; the scheduler
// resumes it when the wait is over. Stopping a routine (or unloading its scene) destroys it
// where it stands, unrun.
#pragma once
#include "platform/time/coroutine_shim.h"
#include <exception>
#include <utility>

namespace eng {

class Scheduler;

class Routine {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    const void* owner = nullptr;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    // Kept for the scheduler, which ends the routine and reports it (see fault.h).
    void unhandled_exception() { error = std::current_exception(); }
    std::exception_ptr error;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
    return *this;
  }
  ~Routine() { reset(); }
  Handle release() { return std::exchange(h_, {}); }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// `co_await wait(s)`: resume after s seconds of game time.
struct WaitAwaiter {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};
inline WaitAwaiter wait(double seconds) { return WaitAwaiter{seconds}; }

}  // namespace eng
