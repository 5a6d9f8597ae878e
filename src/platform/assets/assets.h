// Where scenes, templates and clips are read from, with parsed files cached.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/object/reflection.h"

namespace eng {


struct LoadError {
  std::string file;
  std::string path;  // JSON pointer, or "line N" for text files
  std::string message;
  std::string object;  // the object the error is in, by its names from the root ("Course/WayPoint1"), if known
  std::string text() const;  // "FILE: PATH: MESSAGE (in OBJECT)"
};

class Assets {
 public:
  explicit Assets(std::string root);
  ~Assets();
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;
  const std::string& root() const { return root_; }
  // The scene file of a build index ("scenes/NN-name.json"), if the scene exists.
  std::optional<std::string> scene_file(int build_index) const;
  // Two scene files that claim one build index (neither is used): an error naming both, or
  // nullopt when the index has at most one file.
  std::optional<LoadError> scene_conflict(int build_index) const;
  // Build indices that have a scene file, ascending.
  std::vector<int> scene_indices() const;
  // Parses a JSON file; on failure returns null and sets `err`.
  std::shared_ptr<const json> load_json(const std::string& file, LoadError& err);
  // A template by name ("templates/NAME.json").
  TemplateRef find_template(const std::string& name, LoadError& err);
  std::string template_file(const std::string& name) const;
  // Templates already built once without error in this run.
  bool template_checked(const std::string& name) const { return checked_.count(name) > 0; }
  void mark_template_checked(const std::string& name) { checked_.insert(name); }
  // For a process about to end: the parsed files and templates are handed to the exit,
  // which frees the memory at once, instead of being freed piece by piece. Only memory is
  // left behind (no file stays open). Freed as always in a sanitizer build.
  void leave_to_exit();

 private:
  // Scene files by build index, from one listing of the scenes folder.
  const std::map<int, std::string>& scenes() const;
  std::string root_;
  mutable std::optional<std::map<int, std::string>> scenes_;
  mutable std::map<int, std::vector<std::string>> clashing_;  // every file of a clashing index
  std::map<std::string, std::shared_ptr<const json>> json_cache_;
  std::map<std::string, TemplateRef> templates_;
  std::set<std::string> checked_;
};

// The source tree's or the installed assets folder.
std::string default_assets_dir(const char* argv0);

}  // namespace eng
