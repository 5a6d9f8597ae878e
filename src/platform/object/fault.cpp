/*
 * Puts a component's type and operation on exceptions that leave game code.
 */
#include "platform/object/fault.h"

#include "platform/object/component.h"
#include "platform/object/reflection.h"

namespace eng {

std::string component_type_name(const Component& c) { return c.type() ? c.type()->name : std::string("?"); }

void rethrow_as_fault(const Component& c, const std::string& op) {
  try {
    // Throws the exception in flight again to sort it by type, so this must run inside a catch
    // handler; elsewhere it would end in std::terminate.
    throw;
  } catch (const ComponentFault&) {
    throw;
  } catch (const std::exception& e) {
    throw ComponentFault(component_type_name(c), op, e.what());
  } catch (...) {
    throw ComponentFault(component_type_name(c), op, "an exception that is not a std::exception");
  }
}

}  // namespace eng
