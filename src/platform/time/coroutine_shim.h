// The coroutine library: <coroutine> where the standard library has it; the browser build's
// older libc++ has only <experimental/coroutine>, whose names are brought into std here so
// the rest of the code reads the same on every platform.
#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
