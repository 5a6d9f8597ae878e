#include "platform/assets/json_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <type_traits>
#include <vector>

namespace eng {

namespace {

// The DOM builder of the JSON library, with the JSON pointer of the value being read kept
// beside it, and a depth limit.
class PathSax {
 public:
  explicit PathSax(json& out) : dom_(out, true) {}

  bool null() { return value(dom_.null()); }
  bool boolean(bool v) { return value(dom_.boolean(v)); }
  bool number_integer(json::number_integer_t v) { return value(dom_.number_integer(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(dom_.number_unsigned(v)); }
  bool number_float(json::number_float_t v, const std::string& s) { return value(dom_.number_float(v, s)); }
  bool string(std::string& v) { return value(dom_.string(v)); }
  bool binary(json::binary_t& v) { return value(dom_.binary(v)); }
  bool start_object(std::size_t n) { return open(false) && dom_.start_object(n); }
  bool key(std::string& k) {
    frames_.back().key = k;
    return dom_.key(k);
  }
  bool end_object() { return close() && dom_.end_object(); }
  bool start_array(std::size_t n) { return open(true) && dom_.start_array(n); }
  bool end_array() { return close() && dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t byte, const std::string&, const Exception& ex) {
    error_byte = byte;
    error_text = ex.what();
    // A value the parser could not hold (a number beyond a double) is named by its pointer;
    // a syntax error, by its line and column alone.
    if constexpr (std::is_same_v<Exception, nlohmann::detail::out_of_range>) error_path = pointer();
    return false;
  }

  size_t error_byte = 0;
  std::string error_text, error_path;
  bool too_deep = false;

 private:
  struct Frame {
    bool array;
    size_t index = 0;
    std::string key;
  };
  bool value(bool ok) {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    return ok;
  }
  bool open(bool array) {
    if (static_cast<int>(frames_.size()) >= kMaxJsonDepth) {
      too_deep = true;
      error_path = pointer();
      return false;
    }
    frames_.push_back({array});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return value(true);
  }
  std::string pointer() const {
    std::string p;
    for (const Frame& f : frames_) {
      p += '/';
      if (f.array) p += std::to_string(f.index);
      else p += json_pointer_token(f.key);
    }
    return p;
  }
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<Frame> frames_;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

bool read_number(const char*& p, const char* end, json& out) {
  const char* start = p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p == end || !digit(*p)) return false;
  if (*p == '0') ++p;
  else
    while (p < end && digit(*p)) ++p;
  bool integer = true;
  if (p < end && *p == '.') {
    integer = false;
    ++p;
    if (p == end || !digit(*p)) return false;
    while (p < end && digit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !digit(*p)) return false;
    while (p < end && digit(*p)) ++p;
  }
  // Integers and, where the C++ library has it, doubles through from_chars: correctly
  // rounded like strtod (so the same bits), without a copy of the token or a locale.
  if (integer && negative) {
    long long v = 0;
    const auto r = std::from_chars(start, p, v);
    if (r.ec != std::errc() || r.ptr != p) return false;
    out = static_cast<json::number_integer_t>(v);
    return true;
  }
  if (integer) {
    unsigned long long v = 0;
    const auto r = std::from_chars(start, p, v);
    if (r.ec != std::errc() || r.ptr != p) return false;
    out = static_cast<json::number_unsigned_t>(v);
    return true;
  }
#if defined(__cpp_lib_to_chars)
  {
    double v = 0;
    const auto r = std::from_chars(start, p, v);
    if (r.ec == std::errc() && r.ptr == p && std::isfinite(v)) {
      out = static_cast<json::number_float_t>(v);
      return true;
    }
    // Out of range either way (a value too small for a double comes out as strtod has it).
  }
#endif
  char token[64];
  const size_t n = static_cast<size_t>(p - start);
  if (n >= sizeof token) return false;
  std::memcpy(token, start, n);
  token[n] = '\0';
  char* stop = nullptr;
  const double v = std::strtod(token, &stop);
  if (stop != token + n || !std::isfinite(v)) return false;
  out = static_cast<json::number_float_t>(v);
  return true;
}

// The plain JSON of the game's own files, read straight into the document: ASCII strings
// with the simple escapes, numbers converted exactly (correctly rounded, as the JSON
// library's strtod does, so every value comes out bit for bit the same), no nesting beyond the
// limit. Anything else (a \u escape, a byte above 127, an error, a number out of range) makes
// it give up, and the library's reader reads the file again and names what is wrong.
class FastReader {
 public:
  explicit FastReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool read(json& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool literal(const char* word, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }
  bool value(json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': out = true; return literal("true", 4);
      case 'f': out = false; return literal("false", 5);
      case 'n': out = nullptr; return literal("null", 4);
      default: return number(out);
    }
  }
  // The members or items of a list up to `close`, each read by `each`, comma-separated.
  template <class Each>
  bool items(char close, Each&& each) {
    skip_space();
    if (p_ < end_ && *p_ == close) {
      ++p_;
      return true;
    }
    for (;;) {
      skip_space();
      if (!each()) return false;
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == close) {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }
  bool object(json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++p_;
    out = json::object();
    auto& members = *out.get_ptr<json::object_t*>();
    std::string key;
    return items('}', [&] {
      if (p_ == end_ || *p_ != '"' || !string(key)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      return value(members[key], depth);  // a repeated key: the last one stands
    });
  }
  // A list's items are read onto one stack shared by every list of the file, then moved into
  // a list of their number: one allocation per list, not one for each doubling.
  bool array(json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++p_;
    const size_t base = stack_.size();
    const bool ok = items(']', [&] {
      json item;
      if (!value(item, depth)) return false;
      stack_.push_back(std::move(item));
      return true;
    });
    if (!ok) return false;
    out = json::array();
    auto& list = *out.get_ptr<json::array_t*>();
    list.reserve(stack_.size() - base);
    for (size_t i = base; i < stack_.size(); ++i) list.push_back(std::move(stack_[i]));
    stack_.resize(base);
    return true;
  }
  bool string(std::string& out) {
    ++p_;  // the opening quote
    out.clear();
    const char* run = p_;
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out.append(run, p_);
        ++p_;
        return true;
      }
      if (c < 0x20 || c >= 0x80) return false;
      if (c != '\\') {
        ++p_;
        continue;
      }
      out.append(run, p_);
      if (++p_ == end_) return false;
      switch (*p_) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
      }
      run = ++p_;
    }
    return false;
  }
  bool number(json& out) { return read_number(p_, end_, out); }

  const char* p_;
  const char* end_;
  std::vector<json> stack_;  // the items of the lists being read, innermost last
};

std::string line_column(const std::string& text, size_t byte) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + " column " + std::to_string(col);
}

}  // namespace


std::string json_pointer_token(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

bool parse_json_text(const std::string& file, const std::string& text, json& out, LoadError& err) {
  if (FastReader(text).read(out)) return true;
  out = json();
  PathSax sax(out);
  bool ok = false;
  try {
    ok = json::sax_parse(text, &sax, json::input_format_t::json, true, false);
  } catch (const std::exception& e) {  // the library's own checks (e.g. invalid UTF-8 in a key)
    sax.error_text = e.what();
  }
  if (ok) return true;
  out = json();
  if (sax.too_deep) {
    err = {file, sax.error_path, "nests deeper than " + std::to_string(kMaxJsonDepth) + " lists and objects"};
    return false;
  }
  std::string what = sax.error_text;
  if (auto pos = what.find("syntax error"); pos != std::string::npos) what = what.substr(pos);
  else if (auto b = what.find("] "); b != std::string::npos) what = what.substr(b + 2);
  std::string where = line_column(text, sax.error_byte);
  if (!sax.error_path.empty()) where = sax.error_path + " (" + where + ")";
  err = {file, where, "not valid JSON (" + what + ")"};
  return false;
}

bool read_text_file(const std::string& file, size_t max_bytes, std::string& out, LoadError& err) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EISDIR) err = {file, "", "is a directory, not a file"};
    else err = {file, "", std::string("cannot be read: ") + std::strerror(errno)};
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = {file, "", std::string("cannot be read: ") + std::strerror(errno)};
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    err = {file, "", "is a directory, not a file"};
    return false;
  }
  // Read straight into the text, sized as the file says; a file that says nothing of its
  // size (a pipe) or grows meanwhile is read on until its end.
  out.clear();
  size_t want = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
  for (;;) {
    if (want > max_bytes + 1) want = max_bytes + 1;
    const size_t have = out.size();
    if (want <= have) want = have + 4096;
    out.resize(want);
    const ssize_t n = ::read(fd, &out[have], want - have);
    if (n < 0) {
      if (errno == EINTR) {
        out.resize(have);
        continue;
      }
      out.clear();
      err = {file, "", "cannot be read"};
      return false;
    }
    out.resize(have + static_cast<size_t>(n));
    if (out.size() > max_bytes) {
      err = {file, "", "is larger than " + std::to_string(max_bytes) + " bytes"};
      out.clear();
      return false;
    }
    if (n == 0) return true;
    if (out.size() == want) want *= 2;
  }
}

bool read_json_file(const std::string& file, json& out, LoadError& err) {
  std::string text;
  return read_text_file(file, kMaxDataFileBytes, text, err) && parse_json_text(file, text, out, err);
}

}  // namespace eng
