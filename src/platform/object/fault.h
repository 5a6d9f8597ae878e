// A failure inside the game's own code (an exception out of a component's hook, operation
// or timed routine), carried out of the frame with the component and the operation it came
// from. The program ends the run on it as an internal failure; nothing aborts.
#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace eng {

class Component;

class ComponentFault : public std::runtime_error {
 public:
  // "TYPE.OPERATION: WHAT"
  ComponentFault(const std::string& component, const std::string& operation, const std::string& what)
      : std::runtime_error(component + "." + operation + ": " + what) {}
};

// The scene name of `c`'s type ("?" before it is registered).
std::string component_type_name(const Component& c);

// Turns any exception escaping the current call into a ComponentFault naming `c` and `op`;
// one already named passes through as it is.
[[noreturn]] void rethrow_as_fault(const Component& c, const std::string& op);

// Runs `f` (a hook or an operation of `c` named `op`) with its exceptions named.
template <class F>
void guarded(const Component& c, const char* op, F&& f) {
  try {
    f();
  } catch (...) {
    rethrow_as_fault(c, op);
  }
}

}  // namespace eng
