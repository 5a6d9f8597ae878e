#include "app/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/game_session.h"
#include "platform/anim/clip.h"
#include "platform/audio/synth.h"
#include "platform/text/numbers.h"
#include "platform/scene/scene_builder.h"
#include "platform/store/preference_store.h"

namespace app {

namespace {

// Length of the valid UTF-8 sequence at s[i] (2 to 4 bytes), or 0.
size_t utf8_length(const std::string& s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
  if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) > 0x9F) ||
      (c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) > 0x8F))
    return 0;
  return n;
}

// A text in double quotes, one line whatever it holds: quotes, backslashes and control
// characters escaped as in JSON, a byte that is not UTF-8 as \xNN.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (size_t n = utf8_length(s, i)) {
        out.append(s, i, n);
        i += n;
      } else {
        out += fmt::format("\\x{:02X}", c);
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
        else out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

// A key as it is unless it could blur the KEY=VALUE line (empty, "=", a quote, a space at an
// end, anything not printable): then quoted like a text.
std::string listed_key(const std::string& k) {
  bool plain = !k.empty() && k.front() != ' ' && k.back() != ' ';
  for (size_t i = 0; plain && i < k.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(k[i]);
    if (c == '=' || c == '"' || c == '\\' || c < 0x20 || c == 0x7F) plain = false;
    else if (c >= 0x80) {
      size_t n = utf8_length(k, i);
      if (n == 0) plain = false;
      else i += n - 1;
    }
  }
  return plain ? k : quoted(k);
}

}  // namespace

// What `prefs list` prints for one value: KEY=INT or KEY="TEXT".
std::string prefs_list_line(const std::string& key, const eng::PrefValue& value) {
  if (auto* i = std::get_if<int32_t>(&value)) return listed_key(key) + "=" + std::to_string(*i);
  return listed_key(key) + "=" + quoted(std::get<std::string>(value));
}


int run_prefs(const CommonOptions& common, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << "hoprush prefs: expected list, get KEY, set KEY INT, set-text KEY TEXT or delete KEY\n";
    return 2;
  }
  const std::string& verb = args[0];
  size_t want = verb == "list" ? 1 : (verb == "get" || verb == "delete") ? 2 : (verb == "set" || verb == "set-text") ? 3 : 0;
  if (!want) {
    std::cerr << "hoprush prefs: unknown action \"" << verb << "\" (expected list, get, set, set-text or delete)\n";
    return 2;
  }
  if (args.size() != want) {
    std::cerr << "hoprush prefs " << verb << ": expected " << (want - 1) << " argument(s), got " << (args.size() - 1)
              << "\n";
    return 2;
  }
  int32_t ival = 0;
  if (verb == "set") {
    if (auto v = eng::parse_int32(args[2])) ival = *v;
    else {
      std::cerr << "hoprush prefs set " << args[1] << ": \"" << args[2] << "\" is not a 32-bit integer\n";
      return 2;
    }
  }
  std::string data_dir = common.data_dir.empty() ? default_data_dir() : common.data_dir;
  auto store = open_data_dir(data_dir, common.verbose);
  if (verb == "list") {
    for (auto& [k, v] : store->all()) std::cout << prefs_list_line(k, v) << "\n";
    return 0;
  }
  if (verb == "get") {
    auto v = store->find(args[1]);
    if (!v) {
      std::cerr << "hoprush prefs get: no key \"" << args[1] << "\"\n";
      return 1;
    }
    if (auto* i = std::get_if<int32_t>(&*v)) std::cout << *i << "\n";
    else std::cout << std::get<std::string>(*v) << "\n";
    return 0;
  }
  auto saved = [&] {
    if (store->flush()) return 0;
    std::cerr << "hoprush prefs " << verb << ": " << args[1] << " could not be saved (see the log)\n";
    return 1;
  };
  if (verb == "set") {
    store->set_int(args[1], ival);
    return saved();
  }
  if (verb == "set-text") {
    store->set_string(args[1], args[2]);
    return saved();
  }
  if (!store->erase(args[1])) {
    std::cerr << "hoprush prefs delete: no key \"" << args[1] << "\"\n";
    return 1;
  }
  return saved();
}

int run_check(const CommonOptions& common, const std::vector<std::string>& files) {
  // Checking reads nothing saved: a store in memory keeps the real one untouched.
  GameSession session(common, eng::make_memory_store());
  eng::Engine& engine = session.engine();
  namespace fs = std::filesystem;
  // Every data file is checked by its own reader: scenes (with their templates), templates on
  // their own (one that no scene uses included), clips and sound recipes, each error naming
  // the file and the JSON pointer.
  enum class Kind { Scene, Template, Clip, Sound };
  struct Item {
    std::string file;
    Kind kind;
    int index;
  };
  std::vector<Item> todo;
  auto listed = [](const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".json") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  if (files.empty()) {
    for (int i : engine.assets().scene_indices()) todo.push_back({*engine.assets().scene_file(i), Kind::Scene, i});
    if (todo.empty()) {
      std::cerr << "hoprush check: no scenes under " << engine.assets().root() << "/scenes\n";
      return 2;
    }
    for (auto& f : listed(fs::path(engine.assets().root()) / "templates")) todo.push_back({f, Kind::Template, -1});
    for (auto& f : listed(fs::path(engine.assets().root()) / "clips")) todo.push_back({f, Kind::Clip, -1});
    for (auto& f : listed(fs::path(engine.assets().root()) / "sounds")) todo.push_back({f, Kind::Sound, -1});
  } else {
    for (auto& f : files) {
      // A template, a clip or a recipe by its folder; a scene's build index from its file
      // name's NN- prefix.
      const std::string folder = fs::path(f).parent_path().filename().string();
      std::string base = fs::path(f).filename().string();
      int idx = -1;
      if (base.size() > 3 && isdigit(base[0]) && isdigit(base[1]) && base[2] == '-') idx = std::stoi(base.substr(0, 2));
      const Kind kind = folder == "templates" ? Kind::Template
                        : folder == "clips"   ? Kind::Clip
                        : folder == "sounds"  ? Kind::Sound
                                              : Kind::Scene;
      todo.push_back({f, kind, idx});
    }
  }
  bool all_ok = true;
  for (auto& [file, kind, idx] : todo) {
    std::vector<std::string> errors;
    if (kind == Kind::Scene) {
      std::vector<eng::LoadError> errs;
      if (files.empty())
        if (auto clash = engine.assets().scene_conflict(idx)) errs.push_back(*clash);
      auto scene = engine.build_scene(file, idx, errs);
      for (auto& e : errs) errors.push_back(e.text());
    } else if (kind == Kind::Template) {
      // Templates are found by name under the assets' templates folder.
      const fs::path p(file);
      const fs::path dir = fs::path(engine.assets().root()) / "templates";
      std::error_code ec;
      if (!fs::equivalent(p.parent_path(), dir, ec)) {
        errors.push_back(file + ": a template is checked from the assets' templates folder (" + dir.string() +
                         "; --assets chooses the assets)");
      } else {
        for (auto& e : eng::check_template_on_its_own(engine, p.stem().string())) errors.push_back(e.text());
      }
    } else if (kind == Kind::Clip) {
      eng::LoadError err;
      if (!eng::read_clip_file(engine.assets(), file, err)) errors.push_back(err.text());
    } else {
      eng::synth::Parsed p = eng::synth::load_recipe(file);
      if (!p.recipe) errors.push_back(p.error);
    }
    if (errors.empty()) {
      std::cout << file << ": ok\n";
      continue;
    }
    all_ok = false;
    for (auto& e : errors) std::cout << e << "\n";
  }
  return all_ok ? 0 : 2;
}

}  // namespace app
