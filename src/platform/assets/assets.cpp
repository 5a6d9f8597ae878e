/*
 * Finds scene files, templates and parsed JSON under one root folder and keeps what it has read.
 * Scene queries go through scenes(), which lists the folder on first use and fills both the index
 * map and the record of clashing files. Templates and plain JSON files have a map each, filled
 * after a parse succeeds, so a failed load is tried again on the next call. The free function at
 * the end searches for the root folder itself.
 */
#include "platform/assets/assets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/assets/json_reader.h"

namespace fs = std::filesystem;

namespace eng {

std::string LoadError::text() const {
  std::string s = file;
  if (!path.empty()) s += ": " + path;
  s += ": " + message;
  if (!object.empty()) s += " (in " + object + ")";
  return s;
}

Assets::Assets(std::string root) : root_(std::move(root)) {}
Assets::~Assets() = default;

void Assets::leave_to_exit() {
#if !defined(__SANITIZE_ADDRESS__)
  struct Left {
    std::map<std::string, std::shared_ptr<const json>> files;
    std::map<std::string, TemplateRef> templates;
  };
  // Still reachable through this pointer: no leak checker calls it lost.
  static std::vector<Left>* left = new std::vector<Left>;
  left->push_back({std::move(json_cache_), std::move(templates_)});
  // A moved-from map holds unspecified contents, so both are cleared; a later lookup then misses
  // and loads again.
  json_cache_.clear();
  templates_.clear();
#endif
}

const std::map<int, std::string>& Assets::scenes() const {
  // The folder is listed once: the scenes of a build do not change while it runs.
  if (scenes_) return *scenes_;
  // Set before the listing: a folder that cannot be opened leaves an empty map, which is kept like
  // any other result.
  scenes_.emplace();
  std::error_code ec;
  for (auto& e : fs::directory_iterator(fs::path(root_) / "scenes", ec)) {
    const std::string n = e.path().filename().string();
    // The size test comes first, since it guards n[0] to n[2]. "07-name.json" gives index 7;
    // indices run from 0 to 99.
    if (e.path().extension() != ".json" || n.size() < 3 || n[2] != '-' || !std::isdigit(static_cast<unsigned char>(n[0])) ||
        !std::isdigit(static_cast<unsigned char>(n[1])))
      continue;
    const int index = (n[0] - '0') * 10 + (n[1] - '0');
    // Two files for one index are an error of both (see scene_conflict).
    auto [it, fresh] = scenes_->emplace(index, e.path().string());
    // The first clash also records the file already in the map; a third file is just added.
    // Directory order is unspecified, so sorting is what makes the file left in the map the same
    // on every run.
    if (!fresh) {
      auto& all = clashing_[index];
      if (all.empty()) all.push_back(it->second);
      all.push_back(e.path().string());
      std::sort(all.begin(), all.end());
      it->second = all.front();
    }
  }
  return *scenes_;
}

std::optional<LoadError> Assets::scene_conflict(int build_index) const {
  // Called for its effect: the listing fills clashing_.
  scenes();
  auto it = clashing_.find(build_index);
  if (it == clashing_.end()) return std::nullopt;
  std::string others;
  for (size_t i = 1; i < it->second.size(); ++i) others += (i > 1 ? " and " : "") + it->second[i];
  char nn[8];
  std::snprintf(nn, sizeof nn, "%02d", build_index);
  return LoadError{it->second.front(), "", std::string("build index ") + nn + " is claimed by " + others +
                                               " too: one scene file per build index"};
}

std::optional<std::string> Assets::scene_file(int build_index) const {
  auto it = scenes().find(build_index);
  if (it == scenes().end()) return std::nullopt;
  return it->second;
}

std::vector<int> Assets::scene_indices() const {
  std::vector<int> out;
  for (auto& [index, file] : scenes()) out.push_back(index);
  return out;
}

std::shared_ptr<const json> Assets::load_json(const std::string& file, LoadError& err) {
  auto it = json_cache_.find(file);
  if (it != json_cache_.end()) return it->second;
  auto j = std::make_shared<json>();
  if (!read_json_file(file, *j, err)) return nullptr;
  json_cache_[file] = j;
  return j;
}

std::string Assets::template_file(const std::string& name) const {
  return (fs::path(root_) / "templates" / (name + ".json")).string();
}

TemplateRef Assets::find_template(const std::string& name, LoadError& err) {
  auto it = templates_.find(name);
  if (it != templates_.end()) return it->second;
  // Checked before a path is built. A leading slash would make the name absolute, and joining an
  // absolute path drops the root. Slashes further in are allowed: "a/b" reads templates/a/b.json.
  bool ok_name = !name.empty() && name.find("..") == std::string::npos && name.find('\\') == std::string::npos &&
                 name.front() != '/';
  if (!ok_name) {
    err = {"", "", "bad template name \"" + name + "\""};
    return nullptr;
  }
  std::string file = template_file(name);
  if (!fs::exists(file)) {
    err = {"", "", "no template named \"" + name + "\" (" + file + " does not exist)"};
    return nullptr;
  }
  // Parsed straight into the template, which is the one copy kept.
  auto t = std::make_shared<Template>();
  if (!read_json_file(file, t->data, err)) return nullptr;
  t->name = name;
  t->file = file;
  templates_[name] = t;
  return t;
}

std::string default_assets_dir(const char* argv0) {
  if (const char* env = std::getenv("HOPRUSH_ASSETS"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec && argv0) exe = fs::absolute(argv0, ec);
  // Climbs from the executable's folder, stopping short of the root: /opt/game/bin, /opt/game,
  // /opt.
  for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (fs::exists(p / "assets" / "scenes")) return (p / "assets").string();
    if (fs::exists(p / "share" / "hoprush" / "assets")) return (p / "share" / "hoprush" / "assets").string();
  }
#ifdef HOPRUSH_SOURCE_ASSETS
  return HOPRUSH_SOURCE_ASSETS;
#else
  return "assets";
#endif
}

}  // namespace eng
