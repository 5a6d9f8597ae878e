// What the fuzz targets share: an assets folder beside the real one (its templates, clips
// and sounds linked in) whose scene 1 is the input, and a fresh game on it for each input,
// with a store in memory. Built only by scripts/fuzz.sh (clang's libFuzzer + sanitizers).
#pragma once
#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/game_session.h"
#include "platform/store/preference_store.h"

namespace fuzz {

namespace fs = std::filesystem;

class Assets {
 public:
  Assets() {
    spdlog::set_level(spdlog::level::off);
    root_ = fs::temp_directory_path() / ("hoprush-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "scenes");
    const fs::path real = HOPRUSH_SOURCE_ASSETS;
    for (const char* d : {"templates", "clips", "sounds"})
      if (!fs::exists(root_ / d)) fs::create_directory_symlink(real / d, root_ / d);
  }
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;
  ~Assets() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Writes the input as the scene of build index `index` (replacing the one before).
  std::string write_scene(const uint8_t* data, size_t size, int index = 1) {
    fs::path p = root_ / "scenes" / ((index < 10 ? "0" : "") + std::to_string(index) + "-fuzz.json");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return p.string();
  }
  // Copies a real scene in.
  void copy_scene(const std::string& name) {
    fs::copy_file(fs::path(HOPRUSH_SOURCE_ASSETS) / "scenes" / name, root_ / "scenes" / name,
                  fs::copy_options::overwrite_existing);
  }
  std::string root() const { return root_.string(); }

  // A fresh game on these assets.
  std::unique_ptr<app::GameSession> game() const {
    app::CommonOptions o;
    o.assets_dir = root();
    o.seed = 1;
    o.offline = true;
    o.clock = "2026-06-01T12:00:00";
    return std::make_unique<app::GameSession>(o, eng::make_memory_store());
  }

 private:
  fs::path root_;
};

}  // namespace fuzz
