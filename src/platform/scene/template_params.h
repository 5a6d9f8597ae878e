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
#include <unordered_map>
#include <unordered_set>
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

// The places of a template's body that hold a '$' text (its "params" left out), found once
// per template and kept with it: a copy is built from the template's own data, read in
// place, with the values of these places looked up as it goes; the body is never copied.
struct ParamSites {
  struct Site {
    const json* node;
    std::string path;  // JSON pointer in the template's file
  };
  std::vector<Site> sites;                  // in the order a walk of the body meets them
  std::unordered_set<const json*> holders;  // the lists and objects with a site inside
};
ParamSites find_param_sites(const json& tmpl_data);
// The template's sites, found on first use.
const ParamSites& param_sites(const Template& t);

// One copy's values at its template's sites.
class ParamValues {
 public:
  // The value at this place of the body: `v` itself unless it is a site.
  const json& at(const json& v) const {
    if (values_.empty() || !v.is_string()) return v;
    auto it = values_.find(&v);
    return it == values_.end() ? v : it->second;
  }
  // Whether `v` is a list or object with a site inside (its value needs a copy: resolved()).
  bool holds(const json& v) const { return !values_.empty() && v.is_structured() && sites_->holders.count(&v) > 0; }
  // `v` with the value of every site in it.
  json resolved(const json& v) const;

 private:
  friend ParamValues work_in_params(const json&, const ParamSites&, const json*, std::vector<ParamError>&);
  const ParamSites* sites_ = nullptr;
  std::unordered_map<const json*, json> values_;
};

// The copy's value at every site of the template (whose data is `tmpl_data`, whose sites are
// `sites`): the copy's `args` (may be null: a copy with no "params" of its own) or else the
// template's defaults, in place of every '$' text. Faults of the template (a '$' text naming
// no parameter...) and of the copy (an unknown parameter) go to `errors`.
ParamValues work_in_params(const json& tmpl_data, const ParamSites& sites, const json* args,
                           std::vector<ParamError>& errors);

// Works out one expression ("$a * 2 + 1": names begin with '$') with the given values; on a
// fault returns false and sets `error`.
bool eval_param_expression(const std::string& text, const json& values, double& out, std::string& error);

}  // namespace eng
