#include "platform/scene/template_params.h"

#include "platform/assets/json_reader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace eng {

namespace {

// A small recursive-descent reader of + - * / ( ) over numbers and $names.
class Expr {
 public:
  Expr(const std::string& s, const json& values) : s_(s), values_(values) {}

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
      std::string name = s_.substr(start, pos_ - start);
      if (name.empty()) {
        fail("a '$' without a parameter name");
        return 0;
      }
      auto it = values_.find(name);
      if (it == values_.end()) {
        fail("no parameter named \"" + name + "\"");
        return 0;
      }
      if (!it->is_number()) {
        fail("parameter \"" + name + "\" is not a number here");
        return 0;
      }
      return it->get<double>();
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* begin = s_.c_str() + pos_;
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
  const json& values_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string err_;
};

bool is_plain_name(const std::string& s) {
  if (s.size() < 2 || s[0] != '$') return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '_') return false;
  return true;
}

// A list, an object or a text beginning with '$': anything else is kept as it is.
bool may_hold_param(const json& j) {
  if (j.is_structured()) return true;
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  return !s.empty() && s[0] == '$';
}

// `path` is the JSON pointer of `j`, grown and cut back in place as the walk goes down and
// up again: no text is made for the nodes of a body that hold no parameter.
void substitute(json& j, const json& values, std::string& path, std::vector<ParamError>& errors) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.empty() || s[0] != '$') return;
    if (s.size() > 1 && s[1] == '$') {
      j = s.substr(1);
      return;
    }
    if (is_plain_name(s)) {
      auto it = values.find(s.substr(1));
      if (it == values.end()) errors.push_back({true, path, "no parameter named \"" + s.substr(1) + "\""});
      else j = *it;
      return;
    }
    double v = 0;
    std::string err;
    if (!eval_param_expression(s, values, v, err)) errors.push_back({true, path, "in \"" + s + "\": " + err});
    else j = v;
    return;
  }
  const size_t at = path.size();
  if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      if (!may_hold_param(j[i])) continue;
      path += '/';
      path += std::to_string(i);
      substitute(j[i], values, path, errors);
      path.resize(at);
    }
  } else if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (!may_hold_param(v)) continue;
      path += '/';
      path += json_pointer_token(k);
      substitute(v, values, path, errors);
      path.resize(at);
    }
  }
}

}  // namespace

bool template_has_params(const json& tmpl_data) { return tmpl_data.is_object() && tmpl_data.contains("params"); }

bool eval_param_expression(const std::string& text, const json& values, double& out, std::string& error) {
  Expr e(text, values);
  return e.run(out, error);
}

json apply_template_params(const json& tmpl_data, const json* args, std::vector<ParamError>& errors) {
  json body = tmpl_data;
  json values = json::object();
  if (body.is_object() && body.contains("params")) {
    if (!body["params"].is_object()) errors.push_back({true, "/params", "expected an object of parameter names and default values"});
    else values = body["params"];
    body.erase("params");
  }
  if (args) {
    if (!args->is_object()) {
      errors.push_back({false, "", "expected an object of parameter names and values"});
    } else {
      for (auto& [k, v] : args->items()) {
        if (!values.contains(k)) {
          std::string known;
          for (auto& [name, d] : values.items()) known += (known.empty() ? "" : ", ") + name;
          errors.push_back({false, "/" + json_pointer_token(k),
                            "unknown parameter \"" + k + "\"" +
                                (known.empty() ? std::string(" (this template takes none)") : " (expected one of " + known + ")")});
          continue;
        }
        values[k] = v;
      }
    }
  }
  std::string path;
  substitute(body, values, path, errors);
  return body;
}

}  // namespace eng
