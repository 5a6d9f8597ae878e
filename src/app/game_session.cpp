#include "app/game_session.h"

#include "app/command_line.h"

#include <cstdlib>
#include <stdexcept>

#include "game/game_types.h"
#include "platform/scene/active_ui.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_pointer.h"
#include "screens/ui_manager.h"

namespace app {

std::unique_ptr<eng::PreferenceStore> open_data_dir(const std::string& data_dir, bool verbose, bool one_game) {
  prepare_data_dir(data_dir);
  eng::init_logging(data_dir + "/hoprush.log", verbose);
  eng::Log log;
  eng::make_dir_private(data_dir, log);
  eng::SqliteStoreOptions opts;
  opts.one_game = one_game;
  try {
    return eng::open_sqlite_store(data_dir + "/prefs.sqlite3", opts);
  } catch (const eng::StoreInUse& e) {
    throw AlreadyRunning(e.what());
  } catch (const eng::StoreRefused& e) {
    throw BadInput(e.what());
  }
}

GameSession::GameSession(const CommonOptions& opts, bool headless) {
  data_dir_ = opts.data_dir.empty() ? default_data_dir() : opts.data_dir;
  store_ = open_data_dir(data_dir_, opts.verbose, true);
  start_engine(opts, headless);
}

GameSession::GameSession(const CommonOptions& opts, std::unique_ptr<eng::PreferenceStore> store, bool headless)
    : store_(std::move(store)) {
  start_engine(opts, headless);
}

void GameSession::start_engine(const CommonOptions& opts, bool headless) {
  eng::EngineConfig cfg;
  cfg.assets_dir = opts.assets_dir.empty() ? eng::default_assets_dir(nullptr) : opts.assets_dir;
  seed_ = opts.seed ? *opts.seed : eng::Random::fresh_seed();
  cfg.seed = seed_;
  cfg.offline = opts.offline;
  // HOPRUSH_NETWORK=up: the device reports a network even on a machine without a route (tests
  // of the ads on build machines); --offline still wins.
  const char* net = std::getenv("HOPRUSH_NETWORK");
  cfg.force_online = opts.force_online || (net && std::string(net) == "up");
  auto platform = eng::parse_runtime_platform(opts.platform);
  if (!platform) throw std::invalid_argument("--platform: \"" + opts.platform + "\" is not android, ios or other");
  cfg.platform = *platform;
  if (opts.ads.empty()) {
    // Headless runs watch every video to the end; in the window the player decides.
    cfg.ad_outcome = headless ? eng::ads::AdOutcome::Finish : eng::ads::AdOutcome::Player;
  } else if (opts.ads == "player") {
    // A recorded window play: its ad lines close what the player closed.
    cfg.ad_outcome = eng::ads::AdOutcome::Player;
  } else {
    auto outcome = eng::ads::parse_ad_outcome(opts.ads);
    if (!outcome) throw std::invalid_argument("--ads: \"" + opts.ads + "\" is not finish, skip, fail or none");
    cfg.ad_outcome = *outcome;
  }
  if (!opts.clock.empty()) cfg.clock_start = clock_option(opts.clock);
  engine_ = std::make_unique<eng::Engine>(cfg, *store_);
  store_->set_log(&engine_->log());
  engine_->device().reduced_motion = opts.reduced_motion;
  register_game_types(engine_->registry());
  describe_game_view(engine_->render_view());
  eng::install_ui(*engine_);
  engine_->focus_dispatch = [store = store_.get()](bool has_focus) {
    if (!has_focus) store->sync_soon();  // the player may not come back: on disk now
    if (auto* ui = UIManager::Instance()) ui->Focus_Changed(has_focus);
  };
  // The keys' and pad's focus passes by what looks locked: a button showing the hub's locked
  // look (a locked level), as a press on it would open nothing.
  engine_->ui_looks_locked = [](const eng::Button& b) {
    auto* ui = UIManager::Instance();
    if (!ui || ui->lockSpretes.empty()) return false;
    auto* img = b.object().get_component<eng::Image>();
    return img && img->sprite == ui->lockSpretes;
  };
  engine_->log().info("seed " + std::to_string(seed_));
  eng::Engine* e = engine_.get();
  store_->on_write = [this, e](const std::string& key, const eng::PrefValue& v) {
    ++writes_;
    eng::Trace& t = e->trace();
    if (!t.on()) return;
    nlohmann::ordered_json f{{"key", key}};
    if (auto* i = std::get_if<int32_t>(&v)) f["value"] = *i;
    else f["value"] = std::get<std::string>(v);
    t.emit("pref", std::move(f));
  };
}

GameSession::~GameSession() {
  if (store_) {
    // Quitting: the last changes go to the disk while a failure still reaches the trace.
    store_->flush();
    store_->on_write = nullptr;
    store_->set_log(nullptr);
  }
  engine_.reset();
  // The game-wide values belong to this game only.
  reset_game_statics();
}

}  // namespace app
