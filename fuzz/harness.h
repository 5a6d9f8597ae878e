// What the fuzz targets share: an assets folder beside the real one (copies of its scenes,
// templates, clips and sounds) where an input replaces one file, and a fresh game on it for each
// input, on a store in memory or, for some inputs, a real store file. Built only by
// scripts/fuzz.sh (clang's libFuzzer + sanitizers).
//
// Inputs of fuzz_scene_play (and the seeds scripts/fuzz.sh makes): a first byte below 0x80 makes
// the whole input the scene of build index 1; 0x80 + i puts the rest of the input (after a
// second byte choosing the level that uses it, 1 + b % 12) in the place of shared file i
// (templates/, clips/, sounds/, sorted by name) and plays that level.
#pragma once
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/game_session.h"
#include "platform/store/preference_store.h"

namespace fuzz {

namespace fs = std::filesystem;

class Assets {
 public:
  Assets() {
    spdlog::set_level(spdlog::level::off);
    root_ = fs::temp_directory_path() / ("hoprush-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path real = HOPRUSH_SOURCE_ASSETS;
    // Copies, not links: an input may replace any of them.
    for (const char* d : {"scenes", "templates", "clips", "sounds"})
      fs::copy(real / d, root_ / d, fs::copy_options::recursive);
    for (const char* d : {"templates", "clips", "sounds"})
      for (const auto& e : fs::recursive_directory_iterator(root_ / d))
        if (e.is_regular_file()) shared_.push_back(fs::relative(e.path(), root_).generic_string());
    std::sort(shared_.begin(), shared_.end());
  }
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;
  ~Assets() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The shared files an input may stand in for, in the order their numbers count.
  const std::vector<std::string>& shared_files() const { return shared_; }

  // Writes `data` over the file at `rel` (under the assets root) until restore().
  void replace(const std::string& rel, const uint8_t* data, size_t size) {
    const fs::path p = root_ / rel;
    if (!saved_.count(rel)) {
      std::ifstream in(p, std::ios::binary);
      saved_[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Puts every replaced file back as the real assets have it.
  void restore() {
    for (auto& [rel, bytes] : saved_)
      std::ofstream(root_ / rel, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    saved_.clear();
  }

  // Writes the input as the scene of build index `index` (in place of the real one).
  std::string write_scene(const uint8_t* data, size_t size, int index = 1) {
    const std::string rel = "scenes/" + scene_name(index);
    replace(rel, data, size);
    return (root_ / rel).string();
  }
  std::string root() const { return root_.string(); }

  // A fresh game on these assets; with `file_store` on a real store file, new for the input.
  std::unique_ptr<app::GameSession> game(bool file_store = false) const {
    app::CommonOptions o;
    o.assets_dir = root();
    o.seed = 1;
    o.offline = true;
    o.clock = "2026-06-01T12:00:00";
    std::unique_ptr<eng::PreferenceStore> store;
    if (file_store) {
      const fs::path data = root_ / "data";
      std::error_code ec;
      fs::remove_all(data, ec);
      eng::SqliteStoreOptions so;
      so.background_thread = false;  // the same run for the same input
      store = eng::open_sqlite_store((data / "prefs.sqlite3").string(), so);
    } else {
      store = eng::make_memory_store();
    }
    return std::make_unique<app::GameSession>(o, std::move(store));
  }

 private:
  std::string scene_name(int index) const {
    const std::string prefix = (index < 10 ? "0" : "") + std::to_string(index) + "-";
    for (const auto& e : fs::directory_iterator(root_ / "scenes"))
      if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path().filename().string();
    return prefix + "fuzz.json";
  }

  fs::path root_;
  std::vector<std::string> shared_;
  std::map<std::string, std::string> saved_;
};

// A failure of the game's own code, which would end a run with status 1: reported as a crash
// with what was thrown (libFuzzer keeps the input).
[[noreturn]] inline void internal_failure(const std::exception& e) {
  std::fprintf(stderr, "internal failure (a run would end with status 1): %s\n", e.what());
  std::abort();
}

}  // namespace fuzz
