// Both ad networks simulated on this machine, as a network's own test mode behaves: no
// server is contacted. Loads take a short, fixed delay of unscaled time and fail with a
// message when the device reports no network or when no ad is to be had (`--ads none`);
// a shown interstitial or video takes over the screen for its count-down and ends with the
// outcome `--ads` chose (in the window without `--ads`, the player's choice: closing a video
// early skips it, waiting it out finishes it). Every call the game makes is an `ad` trace
// event; each network writes its own diagnostic lines. Events are queued with their due
// time and raised only by deliver(), which the engine calls at one point of the frame.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/primary_network.h"
#include "platform/ads/second_network.h"

namespace eng {
class Network;
class Trace;
}  // namespace eng

namespace eng::ads {

// How every shown ad ends.
enum class AdOutcome {
  Finish,  // watched to the end
  Skip,    // closed early by the player
  Fail,    // fails to play
  None,    // nothing ever loads or gets ready
  Player,  // the player decides (window): close early = skip, wait = finish
};
// "finish", "skip", "fail", "none"; nullopt for anything else.
std::optional<AdOutcome> parse_ad_outcome(std::string_view text);

struct SimulationConfig {
  AdOutcome outcome = AdOutcome::Finish;
  bool second_supported = true;  // the second network's supported test (Android and iOS)
  double load_delay = 0.5;       // s of unscaled time from a load to its result
  double retry_delay = 5.0;      // the second network tries again after a failed load
  double video_seconds = 5.0;    // count-down of a video on screen
  double interstitial_seconds = 3.0;
  double skip_after = 1.0;       // when `skip` closes an ad on screen
};

// A full-screen ad on screen.
struct OnScreenAd {
  std::string network;    // "primary", "second"
  std::string kind;       // "interstitial", "rewarded video", "video"
  std::string placement;  // the unit or placement id
  bool skippable = true;  // a video the player may close early
  double shown_at = 0;    // unscaled time
  double length = 0;      // s of count-down
};

// A banner strip on screen.
struct ShownBanner {
  std::string network;
  std::string placement;
};

class AdSimulation {
 public:
  using Diagnostic = std::function<void(std::string_view network, std::string_view line)>;
  AdSimulation(SimulationConfig cfg, const Network& network, Trace& trace, Diagnostic diag);
  ~AdSimulation();
  AdSimulation(const AdSimulation&) = delete;
  AdSimulation& operator=(const AdSimulation&) = delete;

  PrimaryAdNetwork& primary();
  SecondAdNetwork& second();

  // The time calls are stamped with until the next deliver (the frame's start).
  void set_now(double now) { now_ = now; }
  // Raises every event due at `now` (unscaled seconds), in the order they arose.
  void deliver(double now);

  // --- what the screen shows (the window draws it) ---
  const OnScreenAd* on_screen() const;
  double seconds_left() const;  // of the ad on screen
  // The player closes the ad on screen (a video closed before its end is skipped).
  void close_on_screen();
  // The player taps the ad itself (the advertiser's page opens outside the game).
  void tap_on_screen();
  std::vector<ShownBanner> banners() const;
  // How many banners show now (the UI lays itself out below them, every frame: no copies).
  size_t banner_count() const;
  // The player taps the primary network's banner (it opens, leaves the game, comes back).
  void tap_banner();
  // Called when a full-screen ad comes on (true) or goes off (false) the screen.
  std::function<void(bool)> on_screen_changed;

  const SimulationConfig& config() const { return cfg_; }
  void set_outcome(AdOutcome o) { cfg_.outcome = o; }
  double now() const { return now_; }

  struct Impl;

 private:
  SimulationConfig cfg_;
  double now_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng::ads
