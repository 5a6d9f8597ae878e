// One game: the data directory, the log, the saved progress, and the engine with every
// component type registered. The window and the headless loop both run on it.
#pragma once
#include <memory>
#include <string>

#include "app/options.h"
#include "platform/scene/engine.h"

namespace app {

// Makes the data directory ready (prepare_data_dir, then private to its owner), opens the log in
// it and then the saved progress, as the game and the prefs tool both start. The game
// (`one_game`) holds the store for itself: a second copy on the same data directory is refused
// (AlreadyRunning); the prefs tool shares it. A symbolic link in place of the store, or a store
// held by another game, is bad input (status 2).
std::unique_ptr<eng::PreferenceStore> open_data_dir(const std::string& data_dir, bool verbose,
                                                    bool one_game = false);

// Another copy of the game is running on the data directory: this one does not start.
struct AlreadyRunning : BadInput {
  using BadInput::BadInput;
};

class GameSession {
 public:
  // Opens the data dir, the log and the store; throws std::runtime_error with a message
  // naming what failed.
  explicit GameSession(const CommonOptions& opts, bool headless);
  // A session on a given store (tests).
  GameSession(const CommonOptions& opts, std::unique_ptr<eng::PreferenceStore> store, bool headless = true);
  ~GameSession();

  eng::Engine& engine() { return *engine_; }
  eng::PreferenceStore& store() { return *store_; }
  const std::string& data_dir() const { return data_dir_; }
  uint64_t seed() const { return seed_; }
  // Values written to the store so far (the page writes its files back when this moves).
  uint64_t writes() const { return writes_; }

 private:
  void start_engine(const CommonOptions& opts, bool headless);
  std::string data_dir_;
  uint64_t seed_ = 1;
  uint64_t writes_ = 0;
  std::unique_ptr<eng::PreferenceStore> store_;
  std::unique_ptr<eng::Engine> engine_;
};

}  // namespace app
