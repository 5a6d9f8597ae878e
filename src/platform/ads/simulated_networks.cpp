// The two simulated ad networks. One queue of events by due time (then by the order they
// arose) is shared by both; deliver() raises what is due. An ad object that is destroyed
// raises nothing afterwards, except that a show already under way plays to its end and
// reports its opening and closing (the screen is the network's until then).
#include "platform/ads/simulated_networks.h"

#include <algorithm>
#include <set>

#include "platform/device/network.h"
#include "platform/log/trace.h"

namespace eng::ads {

// Answers the game's ad calls with made-up results: a load or show reads the configured outcome,
// writes a trace entry and posts its consequences through Impl, the state both networks hold by
// reference. deliver() sets the clock and fires those consequences, which may post more. One
// full-screen slot, guarded by a token, serves both networks, so an ad that asks while it is taken
// is refused. Banners and interstitials write into Impl from their destructors, so they must go
// before the AdSimulation that made them.
const char* show_result_name(ShowResult r) {
  switch (r) {
    case ShowResult::Failed: return "Failed";
    case ShowResult::Skipped: return "Skipped";
    case ShowResult::Finished: return "Finished";
  }
  return "?";
}

// Matches whole lower-case words exactly; other text, the empty string included, gives nullopt, so
// the caller can tell a bad option from a real outcome.
std::optional<AdOutcome> parse_ad_outcome(std::string_view t) {
  if (t == "finish") return AdOutcome::Finish;
  if (t == "skip") return AdOutcome::Skip;
  if (t == "fail") return AdOutcome::Fail;
  if (t == "none") return AdOutcome::None;
  return std::nullopt;
}

namespace {

// begin_screen() and end_screen() compare the ad's network with the literal "primary", so a new
// name here must change there too, or primary ads are logged under the second network.
const char* kPrimary = "primary";
const char* kSecond = "second";

// A unit id is PUBLISHER/UNIT, an app id PUBLISHER~APP, both parts digits.
bool id_form(const std::string& id, char sep) {
  auto at = id.find(sep);
  // Both parts need at least one digit, and a second separator fails the digit test below: with
  // '/', "12/34" passes, while "/34", "12/" and "12/3/4" do not.
  if (at == std::string::npos || at == 0 || at + 1 == id.size()) return false;
  for (size_t i = 0; i < id.size(); ++i)
    if (i != at && (id[i] < '0' || id[i] > '9')) return false;
  return true;
}

class SimBanner;
}  // namespace

struct AdSimulation::Impl {
  AdSimulation& sim;
  const Network& net;
  Trace& trace;
  Diagnostic diag;

  struct Pending {
    double due;
    uint64_t seq;
    uint64_t owner;  // 0: raised even when its ad object is gone
    std::function<void()> fire;
  };
  std::vector<Pending> queue;
  uint64_t seq = 0;
  // Starts at 1 because owner 0 has a meaning of its own. Ids grow and are not reused, so an id
  // left in `dead` cannot silence a later ad object.
  uint64_t next_owner = 1;
  std::set<uint64_t> dead;

  std::optional<OnScreenAd> screen;
  // Goes up with each show. An end event carries the token of its own show, so it cannot end the
  // ad that follows.
  uint64_t screen_token = 0;
  std::function<void(bool closed_early)> screen_end;
  std::function<void()> screen_tap;  // the player taps the ad itself
  // Holds the banners visible now, not all that exist. The rewarded video takes id 1 and the
  // second network id 2 at construction, so the second network's banner is listed before the
  // primary ones, whose ids start at 3.
  std::map<uint64_t, ShownBanner> banners;  // by owner, in creation order
  std::map<uint64_t, SimBanner*> banner_views;
  std::unique_ptr<PrimaryAdNetwork> primary;
  std::unique_ptr<SecondAdNetwork> second;

  Impl(AdSimulation& s, const Network& n, Trace& t, Diagnostic d) : sim(s), net(n), trace(t), diag(std::move(d)) {}

  const SimulationConfig& cfg() const { return sim.cfg_; }
  double now() const { return sim.now_; }

  // The delay counts from the clock deliver() last set. A delay of 0 still goes through the queue,
  // so the caller returns before any handler runs.
  void post(double delay, uint64_t owner, std::function<void()> f) {
    queue.push_back({now() + delay, seq++, owner, std::move(f)});
  }

  void log(const char* network, const std::string& line) {
    if (diag) diag(network, line);
  }

  void emit(const char* network, const char* op, const char* key, const std::string& value,
            nlohmann::ordered_json extra = nlohmann::ordered_json::object()) {
    if (!trace.on()) return;
    nlohmann::ordered_json f{{"network", network}, {"op", op}};
    if (key) f[key] = value;
    for (auto& [k, v] : extra.items()) f[k] = v;
    trace.emit("ad", std::move(f));
  }

  // Why a load made now cannot succeed; empty when it can.
  std::string load_failure() const {
    // Tested first, so the outcome `none` gives "No fill" even with the network down. A load asks
    // when it is requested and carries the answer along, so a network lost during the load delay
    // does not change the result.
    if (cfg().outcome == AdOutcome::None) return "No fill";
    if (!net.reachable()) return "Network Error";
    return {};
  }

  // The full-screen ad coming on (`shown`) or going off the screen: an `ad_screen` event, so
  // a headless run shows how long the game was held.
  void emit_screen(const OnScreenAd& ad, bool shown, bool early = false) {
    if (!trace.on()) return;
    nlohmann::ordered_json f{{"network", ad.network}, {"kind", ad.kind}};
    f[ad.network == kPrimary ? "id" : "placement"] = ad.placement;
    f["value"] = shown;
    if (shown) f["seconds"] = ad.length;
    else f["early"] = early;
    trace.emit("ad_screen", std::move(f));
  }

  // A show refused because another full-screen ad is up: the log line and an `ad` event.
  void refuse_show(const char* network, const std::string& what, const char* key, const std::string& id) {
    log(network, "another ad is on screen: " + what + " " + id + " not shown");
    emit(network, "show_refused", key, id, {{"reason", "another ad is on screen"}});
  }

  // Puts a full-screen ad up; `end` runs when it goes (true: closed before its count-down ended).
  bool begin_screen(OnScreenAd ad, std::function<void(bool)> end, std::function<void()> tap = nullptr) {
    if (screen) return false;
    ad.shown_at = now();
    emit_screen(ad, true);
    screen = std::move(ad);
    screen_end = std::move(end);
    screen_tap = std::move(tap);
    uint64_t token = ++screen_token;
    log(screen->network == "primary" ? kPrimary : kSecond,
        "showing test " + screen->kind + " " + screen->placement);
    if (sim.on_screen_changed) sim.on_screen_changed(true);
    switch (cfg().outcome) {
      case AdOutcome::Skip:
        post(std::min(cfg().skip_after, screen->length), 0, [this, token] { end_screen(token, true); });
        break;
      default:
        post(screen->length, 0, [this, token] { end_screen(token, false); });
        break;
    }
    return true;
  }

  void end_screen(uint64_t token, bool early) {
    if (!screen || token != screen_token) return;
    log(screen->network == "primary" ? kPrimary : kSecond,
        screen->kind + " " + screen->placement + (early ? " closed before its end" : " watched to the end"));
    emit_screen(*screen, false, early);
    screen.reset();
    auto end = std::move(screen_end);
    screen_end = nullptr;
    screen_tap = nullptr;
    if (sim.on_screen_changed) sim.on_screen_changed(false);
    if (end) end(early);
  }

  // With `--ads finish` an ad closed by hand still counts as watched; with `skip` as skipped.
  bool counts_as_watched(bool early) const {
    if (cfg().outcome == AdOutcome::Finish) return true;
    if (cfg().outcome == AdOutcome::Skip) return false;
    return !early;
  }

  void deliver(double t) {
    // Set before anything fires, so follow-up events are timed from `t`: an event due at 2.0 but
    // raised at 2.5 that posts a 1-second delay gets 3.5.
    sim.now_ = t;
    // The cap ends a pass in which events keep posting more that are already due, such as a
    // failing placement with a retry delay of 0. What is left waits for the next call.
    for (int guard = 0; guard < 100000; ++guard) {
      auto it = std::min_element(queue.begin(), queue.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
      });
      if (it == queue.end() || it->due > t + 1e-9) return;
      // Taken out of the queue before it fires, because firing may post, and a growing vector
      // would move the event while it runs.
      Pending p = std::move(*it);
      queue.erase(it);
      // This test keeps lambdas that captured `this` from running on a deleted ad; destructors
      // just record their id and leave the queue alone.
      if (p.owner && dead.count(p.owner)) continue;
      p.fire();
    }
  }
};

// ---------------------------------------------------------------- primary network

namespace {

// The strip is visible while the banner is loaded, not hidden and not destroyed. Load results,
// Show() and Hide() may come in any order: a load that finishes while hidden waits for Show(), and
// a Show() before the load lets the load put the strip up.
class SimBanner final : public BannerView {
 public:
  SimBanner(AdSimulation::Impl& im, std::string unit) : im_(im), id_(im.next_owner++), unit_(std::move(unit)) {
    im_.banner_views[id_] = this;
  }
  ~SimBanner() override {
    im_.dead.insert(id_);
    im_.banners.erase(id_);
    im_.banner_views.erase(id_);
  }

  void LoadAd(const AdRequest&) override {
    im_.emit(kPrimary, "banner_load", "id", unit_);
    if (destroyed_) return;
    std::string why = im_.load_failure();
    im_.post(im_.cfg().load_delay, id_, [this, why] {
      if (!why.empty()) {
        // A failed reload also takes down a strip that was showing; the earlier ad is not kept.
        loaded_ = false;
        im_.banners.erase(id_);
        im_.log(kPrimary, "banner " + unit_ + " failed to load: " + why);
        OnAdFailedToLoad.raise(why);
        return;
      }
      loaded_ = true;
      im_.log(kPrimary, "banner " + unit_ + " loaded");
      if (!hidden_) im_.banners[id_] = {kPrimary, unit_};
      OnAdLoaded.raise();
    });
  }
  void Show() override {
    im_.emit(kPrimary, "banner_show", "id", unit_);
    hidden_ = false;
    if (loaded_ && !destroyed_) im_.banners[id_] = {kPrimary, unit_};
  }
  void Hide() override {
    im_.emit(kPrimary, "banner_hide", "id", unit_);
    hidden_ = true;
    im_.banners.erase(id_);
  }
  void Destroy() override {
    im_.emit(kPrimary, "banner_destroy", "id", unit_);
    destroyed_ = true;
    // Cancels a load still in the queue. The object lives on until its owner deletes it, and later
    // calls are traced without putting the strip back.
    im_.dead.insert(id_);
    im_.banners.erase(id_);
  }
  // The player taps the strip: the ad opens the advertiser's page outside the game and the
  // player comes back.
  void tapped() {
    im_.post(0, id_, [this] {
      OnAdOpening.raise();
      OnAdLeavingApplication.raise();
      OnAdClosed.raise();
    });
  }
  uint64_t id() const { return id_; }

 private:
  AdSimulation::Impl& im_;
  uint64_t id_;
  std::string unit_;
  bool loaded_ = false, hidden_ = false, destroyed_ = false;
};

class SimInterstitial final : public InterstitialAd {
 public:
  SimInterstitial(AdSimulation::Impl& im, std::string unit) : im_(im), id_(im.next_owner++), unit_(std::move(unit)) {}
  ~SimInterstitial() override { im_.dead.insert(id_); }

  void LoadAd(const AdRequest&) override {
    im_.emit(kPrimary, "interstitial_load", "id", unit_);
    if (destroyed_) return;
    std::string why = im_.load_failure();
    im_.post(im_.cfg().load_delay, id_, [this, why] {
      if (!why.empty()) {
        im_.log(kPrimary, "interstitial " + unit_ + " failed to load: " + why);
        OnAdFailedToLoad.raise(why);
        return;
      }
      loaded_ = true;
      im_.log(kPrimary, "interstitial " + unit_ + " loaded");
      OnAdLoaded.raise();
    });
  }
  bool IsLoaded() const override {
    im_.emit(kPrimary, "interstitial_is_loaded", "id", unit_);
    return loaded_ && !destroyed_;
  }
  void Show() override {
    im_.emit(kPrimary, "interstitial_show", "id", unit_);
    if (!loaded_ || destroyed_) {
      im_.log(kPrimary, "interstitial " + unit_ + " is not loaded: not shown");
      return;
    }
    loaded_ = false;  // an interstitial is shown once
    // The show is under way: its events reach the handlers attached now, even when the
    // object is destroyed meanwhile.
    AdEvent<> opening = OnAdOpening, closed = OnAdClosed, leaving = OnAdLeavingApplication;
    if (im_.cfg().outcome == AdOutcome::Fail) {
      im_.log(kPrimary, "interstitial " + unit_ + " failed to play");
      im_.post(0, 0, [opening, closed] {
        opening.raise();
        closed.raise();
      });
      return;
    }
    OnScreenAd ad{kPrimary, "interstitial", unit_, true, 0, im_.cfg().interstitial_seconds};
    AdSimulation::Impl* im = &im_;  // this ad may be destroyed before the show ends
    auto end = [im, closed](bool) { im->post(0, 0, [closed] { closed.raise(); }); };
    auto tap = [im, leaving] { im->post(0, 0, [leaving] { leaving.raise(); }); };
    if (!im_.begin_screen(ad, end, tap)) {
      im_.refuse_show(kPrimary, "interstitial", "id", unit_);
      loaded_ = true;  // not shown: still loaded
      return;
    }
    im_.post(0, 0, [opening] { opening.raise(); });
  }
  void Destroy() override {
    im_.emit(kPrimary, "interstitial_destroy", "id", unit_);
    destroyed_ = true;
    im_.dead.insert(id_);
  }

 private:
  AdSimulation::Impl& im_;
  uint64_t id_;
  std::string unit_;
  bool loaded_ = false, destroyed_ = false;
};

class SimRewardedVideo final : public RewardBasedVideoAd {
 public:
  explicit SimRewardedVideo(AdSimulation::Impl& im) : im_(im), id_(im.next_owner++) {}

  void LoadAd(const AdRequest&, const std::string& unit) override {
    im_.emit(kPrimary, "rewarded_load", "id", unit);
    unit_ = unit;
    loaded_ = false;
    std::string why = im_.load_failure();
    uint64_t attempt = ++attempt_;
    im_.post(im_.cfg().load_delay, id_, [this, why, attempt] {
      if (attempt != attempt_) return;  // a later load replaced this one
      if (!why.empty()) {
        im_.log(kPrimary, "rewarded video " + unit_ + " failed to load: " + why);
        OnAdFailedToLoad.raise(why);
        return;
      }
      loaded_ = true;
      im_.log(kPrimary, "rewarded video " + unit_ + " loaded");
      OnAdLoaded.raise();
    });
  }
  bool IsLoaded() const override {
    im_.emit(kPrimary, "rewarded_is_loaded", "id", unit_);
    return loaded_;
  }
  void Show() override {
    im_.emit(kPrimary, "rewarded_show", "id", unit_);
    if (!loaded_) {
      im_.log(kPrimary, "rewarded video " + unit_ + " is not loaded: not shown");
      return;
    }
    loaded_ = false;  // shown once; must be loaded again
    if (im_.cfg().outcome == AdOutcome::Fail) {
      im_.log(kPrimary, "rewarded video " + unit_ + " failed to play");
      im_.post(0, id_, [this] {
        OnAdOpening.raise();
        OnAdClosed.raise();
      });
      return;
    }
    OnScreenAd ad{kPrimary, "rewarded video", unit_, true, 0, im_.cfg().video_seconds};
    bool up = im_.begin_screen(ad, [this](bool early) {
      bool watched = im_.counts_as_watched(early);
      im_.post(0, id_, [this, watched] {
        if (watched) OnAdRewarded.raise(this, Reward{"Reward", 1.0});
        OnAdClosed.raise();
      });
    }, [this] { im_.post(0, id_, [this] { OnAdLeavingApplication.raise(); }); });
    if (!up) {
      // Refused with no event: the video stays loaded for a later show.
      im_.refuse_show(kPrimary, "rewarded video", "id", unit_);
      loaded_ = true;
      return;
    }
    im_.post(0, id_, [this] {
      OnAdOpening.raise();
      OnAdStarted.raise();
    });
  }

 private:
  AdSimulation::Impl& im_;
  uint64_t id_;
  std::string unit_;
  bool loaded_ = false;
  uint64_t attempt_ = 0;
};

class SimPrimary final : public PrimaryAdNetwork {
 public:
  explicit SimPrimary(AdSimulation::Impl& im) : im_(im), video_(im) {}
  void Initialize(const std::string& app_id) override {
    im_.emit(kPrimary, "initialize", "id", app_id);
    // A malformed id is logged and then accepted. No state is kept, so creating ads does not
    // depend on this call.
    if (!app_id.empty() && !id_form(app_id, '~'))
      im_.log(kPrimary, "app id \"" + app_id + "\" is not of the form PUBLISHER~APP");
    im_.log(kPrimary, "initialised for app \"" + app_id + "\" (test ads only)");
  }
  std::unique_ptr<BannerView> CreateBanner(const std::string& unit, AdSize, AdPosition) override {
    im_.emit(kPrimary, "banner_create", "id", unit);
    check_unit(unit);
    return std::make_unique<SimBanner>(im_, unit);
  }
  std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unit) override {
    im_.emit(kPrimary, "interstitial_create", "id", unit);
    check_unit(unit);
    return std::make_unique<SimInterstitial>(im_, unit);
  }
  RewardBasedVideoAd& RewardedVideo() override { return video_; }

 private:
  void check_unit(const std::string& unit) {
    if (!id_form(unit, '/')) im_.log(kPrimary, "unit id \"" + unit + "\" is not of the form PUBLISHER/UNIT");
  }
  AdSimulation::Impl& im_;
  SimRewardedVideo video_;
};

// ---------------------------------------------------------------- second network

class SimSecond final : public SecondAdNetwork {
 public:
  // One owner id covers all placements and the banner, so this network has at most one entry in
  // `banners`.
  explicit SimSecond(AdSimulation::Impl& im) : im_(im), id_(im.next_owner++) {}
  // Content handed out may outlive the network; the shared flag tells it not to follow its
  // reference any more.
  ~SimSecond() override { *alive_ = false; }
  // The placements this game holds on the network, each with its state.
  struct Placement {
    bool ready = false, loading = false, shown = false;
    std::string last_failure;
  };

  bool IsSupported() const override {
    im_.emit(kSecond, "is_supported", nullptr, "");
    return im_.cfg().second_supported;
  }
  void Initialize(const std::string& game_id, bool test_mode) override {
    im_.emit(kSecond, "initialize", "id", game_id, {{"test_mode", test_mode}});
    start(game_id, test_mode);
  }
  void ClassicInitialize(const std::string& game_id, bool test_mode) override {
    im_.emit(kSecond, "classic_initialize", "id", game_id, {{"test_mode", test_mode}});
    start(game_id, test_mode);
  }
  bool IsReady(const std::string& placement) const override {
    im_.emit(kSecond, "is_ready", "placement", placement);
    // Looked up with find() because [] would create an unknown placement, which ShowBanner() and
    // GetPlacementContent() would then accept.
    auto it = placements_.find(placement);
    return it != placements_.end() && it->second.ready;
  }
  std::shared_ptr<PlacementContent> GetPlacementContent(const std::string& placement) override;
  void ShowBanner(const std::string& placement) override {
    im_.emit(kSecond, "banner_show", "placement", placement);
    auto it = placements_.find(placement);
    if (!initialised_ || it == placements_.end()) {
      im_.log(kSecond, initialised_ ? "no placement \"" + placement + "\": no banner" : "not initialised: no banner");
      return;
    }
    // Remembered even when the placement is not ready: load() compares against it on finishing and
    // puts the banner up then.
    banner_placement_ = placement;
    if (it->second.ready) im_.banners[id_] = {kSecond, placement};
  }

  bool showable(const std::string& placement) const {
    auto it = placements_.find(placement);
    return initialised_ && it != placements_.end() && it->second.ready;
  }
  void show(const std::string& placement, const ShowOptions& opts);

  static constexpr const char* kPlacements[] = {"video", "rewardedVideo", "banner"};

 private:
  void start(const std::string& game_id, bool test_mode) {
    if (!im_.cfg().second_supported) {
      im_.log(kSecond, "not supported on this platform: not initialised");
      return;
    }
    if (game_id.empty()) {
      im_.log(kSecond, "no game id: not initialised");
      return;
    }
    // A repeat for the same game changes just the test mode. A different game id goes on to the
    // loads below, where placements already ready or loading are left as they are.
    if (initialised_ && game_id == game_id_) {
      im_.log(kSecond, std::string("initialised again, test mode ") + (test_mode ? "on" : "off"));
      test_mode_ = test_mode;
      return;
    }
    game_id_ = game_id;
    test_mode_ = test_mode;
    initialised_ = true;
    im_.log(kSecond, "initialised for game \"" + game_id + "\", test mode " + (test_mode ? "on" : "off") +
                         (test_mode ? "" : " (this simulation serves test ads all the same)"));
    for (const char* p : kPlacements) load(p);
  }
  void load(const std::string& placement) {
    Placement& pl = placements_[placement];
    if (pl.loading || pl.ready) return;
    pl.loading = true;
    std::string why = im_.load_failure();
    // Each try works out its failure afresh, so a placement recovers by itself. With load_delay 1
    // and retry_delay 5, a load at 0 with the network down fails at 5; if the network is back by
    // then, the next try is ready at 6.
    im_.post(why.empty() ? im_.cfg().load_delay : im_.cfg().retry_delay, id_, [this, placement, why] {
      Placement& p = placements_[placement];
      p.loading = false;
      if (!why.empty()) {
        // Logged when the reason changes, since steady retries would otherwise repeat the same
        // line.
        if (p.last_failure != why) im_.log(kSecond, "placement " + placement + " not ready: " + why);
        p.last_failure = why;
        load(placement);  // the network keeps trying
        return;
      }
      p.last_failure.clear();
      p.ready = true;
      im_.log(kSecond, "placement " + placement + " ready");
      if (placement == banner_placement_) im_.banners[id_] = {kSecond, placement};
    });
  }
  friend class SimContent;
  AdSimulation::Impl& im_;
  uint64_t id_;
  bool initialised_ = false, test_mode_ = false;
  std::string game_id_, banner_placement_;
  std::map<std::string, Placement> placements_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // read by content handed out
};

class SimContent final : public PlacementContent {
 public:
  SimContent(SimSecond& net, std::string placement, std::shared_ptr<bool> alive)
      : net_(net), placement_(std::move(placement)), alive_(std::move(alive)) {}
  // The flag must be tested first: once it is false, net_ refers to a destroyed network.
  bool IsShowableAd() const override { return *alive_ && net_.showable(placement_); }
  void Show(const ShowOptions& options) override {
    if (*alive_) net_.show(placement_, options);
  }

 private:
  SimSecond& net_;
  std::string placement_;
  std::shared_ptr<bool> alive_;
};

std::shared_ptr<PlacementContent> SimSecond::GetPlacementContent(const std::string& placement) {
  im_.emit(kSecond, "placement_content", "placement", placement);
  // Content is also given for a placement that is still loading; its readiness is read when
  // IsShowableAd() is asked, not fixed here.
  if (!initialised_ || !placements_.count(placement)) return nullptr;
  return std::make_shared<SimContent>(*this, placement, alive_);
}

void SimSecond::show(const std::string& placement, const ShowOptions& opts) {
  im_.emit(kSecond, "show", "placement", placement);
  auto callback = opts.resultCallback;
  auto report = [this, callback](ShowResult r) {
    // The finish callback is called once per show, at the outside-events point.
    if (callback) im_.post(0, 0, [callback, r] { callback(r); });
  };
  if (!showable(placement)) {
    im_.log(kSecond, "placement " + placement + " is not ready: not shown");
    report(ShowResult::Failed);
    return;
  }
  Placement& pl = placements_[placement];
  if (im_.cfg().outcome == AdOutcome::Fail) {
    im_.log(kSecond, "placement " + placement + " failed to play");
    pl.ready = false;
    load(placement);
    report(ShowResult::Failed);
    return;
  }
  OnScreenAd ad{kSecond, "video", placement, true, 0, im_.cfg().video_seconds};
  bool up = im_.begin_screen(ad, [this, placement, report](bool early) {
    report(im_.counts_as_watched(early) ? ShowResult::Finished : ShowResult::Skipped);
    load(placement);  // the next ad of the placement
  });
  if (!up) {
    // The placement stays ready; the show reports Failed, as the network's SDK does.
    im_.refuse_show(kSecond, "placement", "placement", placement);
    report(ShowResult::Failed);
    return;
  }
  pl.ready = false;
}

}  // namespace

// ---------------------------------------------------------------- the simulation

AdSimulation::AdSimulation(SimulationConfig cfg, const Network& network, Trace& trace, Diagnostic diag)
    : cfg_(std::move(cfg)), impl_(std::make_unique<Impl>(*this, network, trace, std::move(diag))) {
  impl_->primary = std::make_unique<SimPrimary>(*impl_);
  impl_->second = std::make_unique<SimSecond>(*impl_);
}

AdSimulation::~AdSimulation() {
  // Waiting events are dropped unraised, so no handler of the game is called during shutdown.
  impl_->queue.clear();
  impl_->primary.reset();
  impl_->second.reset();
}

PrimaryAdNetwork& AdSimulation::primary() { return *impl_->primary; }
SecondAdNetwork& AdSimulation::second() { return *impl_->second; }
void AdSimulation::deliver(double now) { impl_->deliver(now); }
// Points into Impl and is good until the ad ends, which happens inside deliver(), so it must not
// be kept across that call.
const OnScreenAd* AdSimulation::on_screen() const { return impl_->screen ? &*impl_->screen : nullptr; }

double AdSimulation::seconds_left() const {
  if (!impl_->screen) return 0;
  // An ad of 15 seconds shown at 10 has 13 left at 12. The value stands still between calls to
  // deliver(), which moves the clock.
  return std::max(0.0, impl_->screen->shown_at + impl_->screen->length - now_);
}

void AdSimulation::close_on_screen() {
  if (!impl_->screen) return;
  // Taken now, so if the ad ends by itself first, the request lapses and does not close a later
  // one. The time left is worked out when the event fires, which decides whether the close was
  // early.
  uint64_t token = impl_->screen_token;
  // Handled at the next outside-events point, as every event of the networks is.
  impl_->post(0, 0, [this, token] { impl_->end_screen(token, seconds_left() > 1e-9); });
}

void AdSimulation::tap_on_screen() {
  // The second network's video passes no tap handler, so a tap on it does nothing.
  if (impl_->screen && impl_->screen_tap) impl_->screen_tap();
}

std::vector<ShownBanner> AdSimulation::banners() const {
  std::vector<ShownBanner> out;
  for (auto& [id, b] : impl_->banners) out.push_back(b);
  return out;
}

size_t AdSimulation::banner_count() const { return impl_->banners.size(); }

void AdSimulation::tap_banner() {
  // Passes over the second network's strip and taps the oldest visible primary banner, then stops.
  for (auto& [id, b] : impl_->banners)
    if (b.network == std::string(kPrimary)) {
      if (auto* banner = impl_->banner_views.count(id) ? impl_->banner_views[id] : nullptr) banner->tapped();
      return;
    }
}

}  // namespace eng::ads
