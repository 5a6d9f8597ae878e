// The primary ad network, as the game reaches it: initialise with an app identifier, build
// ad requests, and create banners, interstitials and the one shared rewarded video, each
// with its events. Only these calls and events are used; a real network's adapter would
// implement this header in a file of its own, and the game would not change.
// Events are raised on the main loop, at the frame's outside-events point (engine.h).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng::ads {

// A list of handlers; an event calls them in the order they were added.
template <class... Args>
class AdEvent {
 public:
  void add(std::function<void(Args...)> handler) { handlers_.push_back(std::move(handler)); }
  void raise(Args... args) const {
    auto copy = handlers_;  // a handler may add another
    for (auto& h : copy) h(args...);
  }
  bool empty() const { return handlers_.empty(); }

 private:
  std::vector<std::function<void(Args...)>> handlers_;
};

enum class Gender { Unknown, Male, Female };

struct Date {
  int year = 0, month = 0, day = 0;
};

// What an ad is asked for with.
struct AdRequest {
  std::vector<std::string> test_devices;
  std::vector<std::string> keywords;
  Gender gender = Gender::Unknown;
  Date birthday;
  bool has_birthday = false;
  bool child_directed_set = false;
  bool child_directed = false;
  std::map<std::string, std::string> extras;
};

class AdRequestBuilder {
 public:
  AdRequestBuilder& AddTestDevice(std::string id) { r_.test_devices.push_back(std::move(id)); return *this; }
  AdRequestBuilder& AddKeyword(std::string word) { r_.keywords.push_back(std::move(word)); return *this; }
  AdRequestBuilder& SetGender(Gender g) { r_.gender = g; return *this; }
  AdRequestBuilder& SetBirthday(Date d) { r_.birthday = d; r_.has_birthday = true; return *this; }
  AdRequestBuilder& TagForChildDirectedTreatment(bool v) {
    r_.child_directed_set = true;
    r_.child_directed = v;
    return *this;
  }
  AdRequestBuilder& AddExtra(std::string key, std::string value) {
    r_.extras[std::move(key)] = std::move(value);
    return *this;
  }
  AdRequest Build() const { return r_; }

 private:
  AdRequest r_;
};

// Smart banner: the full screen width, a height the network chooses.
enum class AdSize { SmartBanner, Banner };
enum class AdPosition { Top, Bottom };

// What a rewarded video earned.
struct Reward {
  std::string type;
  double amount = 0;
};

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Removes the banner; no event of it is raised afterwards.
  virtual void Destroy() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;  // the network's message
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdClosed;
  AdEvent<> OnAdLeavingApplication;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  // Takes over the screen until the player closes it (nothing when not loaded).
  virtual void Show() = 0;
  // Frees the ad; no event of it is raised afterwards.
  virtual void Destroy() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdClosed;
  AdEvent<> OnAdLeavingApplication;
};

// The one rewarded video of the network, shared by the whole program.
class RewardBasedVideoAd {
 public:
  virtual ~RewardBasedVideoAd() = default;
  virtual void LoadAd(const AdRequest& request, const std::string& unit_id) = 0;
  virtual bool IsLoaded() const = 0;
  // Plays the loaded video (nothing when not loaded); once shown it must be loaded again.
  virtual void Show() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdStarted;
  AdEvent<RewardBasedVideoAd*, const Reward&> OnAdRewarded;  // sender, what was earned
  AdEvent<> OnAdClosed;
  AdEvent<> OnAdLeavingApplication;
};

// The network's published test identifiers, per platform: an app id is PUBLISHER~APP, a
// unit id PUBLISHER/UNIT. What is served under them is always a test ad.
struct TestIdentifiers {
  const char* app;
  const char* banner;
  const char* interstitial;
  const char* rewarded_video;
};
inline constexpr TestIdentifiers kAndroidTestIdentifiers{
    "7700000000000001~1000000001", "7700000000000001/2000000001", "7700000000000001/2000000002",
    "7700000000000001/2000000003"};
inline constexpr TestIdentifiers kIosTestIdentifiers{
    "7700000000000001~1000000002", "7700000000000001/2000000011", "7700000000000001/2000000012",
    "7700000000000001/2000000013"};

class PrimaryAdNetwork {
 public:
  virtual ~PrimaryAdNetwork() = default;
  virtual void Initialize(const std::string& app_id) = 0;
  virtual std::unique_ptr<BannerView> CreateBanner(const std::string& unit_id, AdSize size,
                                                   AdPosition position) = 0;
  virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unit_id) = 0;
  virtual RewardBasedVideoAd& RewardedVideo() = 0;
};

}  // namespace eng::ads
