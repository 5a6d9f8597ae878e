#include "platform/scene/template_params.h"

#include "platform/assets/json_reader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace eng {

namespace {

// The values a copy's texts read: the copy's own where it gives one, else the template's
// default; a name the template does not declare has none.
struct Values {
  const json* declared = nullptr;  // the template's defaults (an object), or null
  const json* given = nullptr;     // the copy's values (an object), or null
  const json* find(std::string_view name) const {
    if (!declared) return nullptr;
    auto d = declared->find(name);
    if (d == declared->end()) return nullptr;
    if (given)
      if (auto g = given->find(name); g != given->end()) return &*g;
    return &*d;
  }
};

// A small recursive-descent reader of + - * / ( ) over numbers and $names.
class Expr {
 public:
  Expr(const std::string& s, const Values& values) : s_(s), values_(values) {}

  // sum() stops at the first character it cannot use, so leftovers are a fault here: "2 3" reports
  // "3" as unexpected. `out` is written even when this returns false.
  bool run(double& out, std::string& error) {
    out = sum();
    skip();
    if (err_.empty() && pos_ != s_.size()) fail("unexpected \"" + s_.substr(pos_) + "\"");
    if (err_.empty() && !std::isfinite(out)) fail("the result is not a finite number");
    error = err_;
    return err_.empty();
  }

 private:
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  void fail(const std::string& m) {
    if (err_.empty()) err_ = m;
  }
  double sum() {
    double v = product();
    for (;;) {
      skip();
      if (!err_.empty() || pos_ >= s_.size()) return v;
      char c = s_[pos_];
      if (c != '+' && c != '-') return v;
      ++pos_;
      double r = product();
      v = c == '+' ? v + r : v - r;
    }
  }
  double product() {
    double v = factor();
    for (;;) {
      skip();
      if (!err_.empty() || pos_ >= s_.size()) return v;
      char c = s_[pos_];
      if (c != '*' && c != '/') return v;
      ++pos_;
      double r = factor();
      if (c == '/' && r == 0 && err_.empty()) fail("division by zero");
      v = c == '*' ? v * r : v / r;
    }
  }
  double factor() {
    skip();
    if (!err_.empty()) return 0;
    if (pos_ >= s_.size()) {
      fail("the expression ends too soon");
      return 0;
    }
    char c = s_[pos_];
    if (c == '-') {
      ++pos_;
      return -factor();
    }
    if (c == '(') {
      ++pos_;
      if (++depth_ > 32) {
        fail("parentheses nest too deeply");
        return 0;
      }
      double v = sum();
      --depth_;
      skip();
      if (pos_ >= s_.size() || s_[pos_] != ')') {
        fail("a \"(\" is not closed");
        return 0;
      }
      ++pos_;
      return v;
    }
    if (c == '$') {
      size_t start = ++pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      const std::string_view name = std::string_view(s_).substr(start, pos_ - start);
      if (name.empty()) {
        fail("a '$' without a parameter name");
        return 0;
      }
      const json* it = values_.find(name);
      if (!it) {
        fail("no parameter named \"" + std::string(name) + "\"");
        return 0;
      }
      if (!it->is_number()) {
        fail("parameter \"" + std::string(name) + "\" is not a number here");
        return 0;
      }
      return it->get<double>();
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* begin = s_.c_str() + pos_;
#if defined(__cpp_lib_to_chars)
      // A plain decimal number through from_chars (the value strtod gives, without its
      // locale); anything else (a hexadecimal one, one out of range) as strtod reads it.
      double d = 0;
      const auto r = std::from_chars(begin, s_.c_str() + s_.size(), d);
      if (r.ec == std::errc() && r.ptr != begin && *r.ptr != 'x' && *r.ptr != 'X') {
        pos_ += static_cast<size_t>(r.ptr - begin);
        return d;
      }
#endif
      char* end = nullptr;
      double v = std::strtod(begin, &end);
      if (end == begin) {
        fail("a malformed number");
        return 0;
      }
      pos_ += static_cast<size_t>(end - begin);
      return v;
    }
    fail(std::string("unexpected \"") + c + "\"");
    return 0;
  }

  const std::string& s_;
  const Values& values_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string err_;
};

// A lone "$" or a name with a trailing space is not plain; it is read as an expression and must
// then give a number.
bool is_plain_name(const std::string& s) {
  if (s.size() < 2 || s[0] != '$') return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '_') return false;
  return true;
}

// Walks `j` depth first (an object's members in their order, a list's items in theirs), with
// `path` its JSON pointer, grown and cut back in place: no text is made for the nodes that
// hold no parameter. True when a site lies in `j`.
bool collect_sites(const json& j, std::string& path, ParamSites& out, bool root) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.empty() || s[0] != '$') return false;
    out.sites.push_back({&j, path});
    return true;
  }
  bool any = false;
  const size_t at = path.size();
  if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_structured() && !j[i].is_string()) continue;
      path += '/';
      path += std::to_string(i);
      any = collect_sites(j[i], path, out, false) || any;
      path.resize(at);
    }
  } else if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (root && k == "params") continue;  // the defaults, not part of the body
      if (!v.is_structured() && !v.is_string()) continue;
      path += '/';
      path += json_pointer_token(k);
      any = collect_sites(v, path, out, false) || any;
      path.resize(at);
    }
  }
  if (any) out.holders.insert(&j);
  return any;
}

// The value of one site with the copy's values: "$$..." is the text "$...", "$name" the
// parameter's value, anything else a number worked out.
bool site_value(const std::string& s, const Values& values, json& out, std::string& error) {
  if (s.size() > 1 && s[1] == '$') {
    out = s.substr(1);
    return true;
  }
  if (is_plain_name(s)) {
    const json* it = values.find(std::string_view(s).substr(1));
    if (!it) {
      error = "no parameter named \"" + s.substr(1) + "\"";
      return false;
    }
    out = *it;
    return true;
  }
  double v = 0;
  std::string err;
  Expr e(s, values);
  if (!e.run(v, err)) {
    error = "in \"" + s + "\": " + err;
    return false;
  }
  out = v;
  return true;
}

}  // namespace

bool template_has_params(const json& tmpl_data) { return tmpl_data.is_object() && tmpl_data.contains("params"); }

bool eval_param_expression(const std::string& text, const json& values, double& out, std::string& error) {
  Values v;
  if (values.is_object()) v.declared = &values;
  Expr e(text, v);
  return e.run(out, error);
}

ParamSites find_param_sites(const json& tmpl_data) {
  ParamSites out;
  std::string path;
  collect_sites(tmpl_data, path, out, true);
  return out;
}

const ParamSites& param_sites(const Template& t) {
  if (!t.param_sites) t.param_sites = std::make_shared<const ParamSites>(find_param_sites(t.data));
  return *t.param_sites;
}

json ParamValues::resolved(const json& v) const {
  if (!holds(v)) return at(v);
  json out;
  if (v.is_array()) {
    out = json::array();
    for (const json& e : v) out.push_back(resolved(e));
  } else {
    out = json::object();
    for (auto& [k, e] : v.items()) out[k] = resolved(e);
  }
  return out;
}

ParamValues work_in_params(const json& tmpl_data, const ParamSites& sites, const json* args,
                           std::vector<ParamError>& errors) {
  // The defaults under the copy's values, read where they stand (no merged copy of them).
  Values values;
  static const json none = json::object();
  if (tmpl_data.is_object() && tmpl_data.contains("params")) {
    const json& declared = tmpl_data["params"];
    if (!declared.is_object()) errors.push_back({true, "/params", "expected an object of parameter names and default values"});
    else values.declared = &declared;
  }
  const json& declared = values.declared ? *values.declared : none;
  if (args) {
    if (!args->is_object()) {
      errors.push_back({false, "", "expected an object of parameter names and values"});
    } else {
      values.given = args;
      for (auto& [k, v] : args->items()) {
        if (!declared.contains(k)) {
          std::string known;
          for (auto& [name, d] : declared.items()) known += (known.empty() ? "" : ", ") + name;
          errors.push_back({false, "/" + json_pointer_token(k),
                            "unknown parameter \"" + k + "\"" +
                                (known.empty() ? std::string(" (this template takes none)") : " (expected one of " + known + ")")});
        }
      }
    }
  }
  ParamValues out;
  out.sites_ = &sites;
  out.values_.reserve(sites.sites.size());
  std::string error;
  for (const auto& site : sites.sites) {
    json v;
    if (site_value(site.node->get_ref<const std::string&>(), values, v, error)) out.values_.emplace(site.node, std::move(v));
    else errors.push_back({true, site.path, error});
  }
  return out;
}

}  // namespace eng
