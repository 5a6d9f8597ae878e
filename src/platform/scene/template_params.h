// Template parameters: a template file may declare "params", an object of names and default
// values; a copy of it may give "params" of its own to replace some of them. In the template's
// body a text that begins with '$' stands for a value:
//   "$length"               the parameter's value itself (a number, a list, a text...)
//   "$length * 0.5 - 0.4"   a number worked out from numbers and numeric parameters
//                           (+ - * / and parentheses)
//   "$$..."                 the text "$..." as it is
// A course piece then reads as {"template": "runway", "params": {"length": 16}}.
#pragma once
#include <string>
#include <vector>

#include "platform/object/reflection.h"

namespace eng {

struct ParamError {
  bool in_template;    // true: in the template's file; false: in the copy's "params"
  std::string path;    // JSON pointer in that file (for the copy: relative to its "params")
  std::string message;
};

// True when the template's body or the copy needs parameters worked in.
bool template_has_params(const json& tmpl_data);

// The template's body (without its "params") with the copy's values, or the defaults, in
// place of every '$' text. `args` may be null (a copy with no "params" of its own).
json apply_template_params(const json& tmpl_data, const json* args, std::vector<ParamError>& errors);

// Works out one expression ("$a * 2 + 1": names begin with '$') with the given values; on a
// fault returns false and sets `error`.
bool eval_param_expression(const std::string& text, const json& values, double& out, std::string& error);

}  // namespace eng
