#include "app/game_session.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "core/game_types.h"
#include "platform/ui/ui_pointer.h"
#include "screens/ui_manager.h"

namespace app {

std::optional<eng::DateTime> parse_clock_option(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto t = eng::DateTime::parse_iso(text);
  if (!t) throw std::invalid_argument("--clock: \"" + text + "\" is not a date and time YYYY-MM-DDTHH:MM:SS");
  return t;
}

GameSession::GameSession(const CommonOptions& opts, bool headless) {
  (void)headless;
  data_dir_ = opts.data_dir.empty() ? default_data_dir() : opts.data_dir;
  std::string err;
  if (!ensure_data_dir(data_dir_, err)) throw std::runtime_error(err);
  eng::init_logging(data_dir_ + "/hoprush.log", opts.verbose);
  store_ = eng::open_sqlite_store(data_dir_ + "/prefs.sqlite3");
  start_engine(opts);
}

GameSession::GameSession(const CommonOptions& opts, std::unique_ptr<eng::PreferenceStore> store)
    : store_(std::move(store)) {
  start_engine(opts);
}

void GameSession::start_engine(const CommonOptions& opts) {
  eng::EngineConfig cfg;
  cfg.assets_dir = opts.assets_dir.empty() ? eng::default_assets_dir(nullptr) : opts.assets_dir;
  seed_ = opts.seed ? *opts.seed : eng::Random::fresh_seed();
  cfg.seed = seed_;
  cfg.offline = opts.offline;
  cfg.clock_start = parse_clock_option(opts.clock);
  engine_ = std::make_unique<eng::Engine>(cfg, *store_);
  register_game_types(engine_->registry());
  eng::install_ui(*engine_);
  engine_->focus_dispatch = [](bool has_focus) {
    if (auto* ui = UIManager::Instance()) ui->Focus_Changed(has_focus);
  };
  spdlog::info("seed {}", seed_);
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
  engine_.reset();
  // The game-wide values belong to this game only.
  reset_game_statics();
  if (store_) store_->on_write = nullptr;
}

}  // namespace app
