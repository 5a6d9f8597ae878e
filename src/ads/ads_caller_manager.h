// The ad manager: one for the whole run, surviving scene loads. It sets up the two ad
// networks, shows an interstitial or the second network's video at the exit, pause,
// level-complete and level-failed moments (unless "NoAdsPurchase" switches ads off), polls
// the saved request flags every frame, offers the banner operations, and plays rewarded
// videos that pay the pending reward (one of five flags the screens' offers set).
// Depends on the engine's two ad networks, the preference store, the hub and the wheel.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/game_context.h"
#include "platform/ads/primary_network.h"
#include "platform/ads/second_network.h"
#include "platform/object/reflection.h"
#include "platform/store/preference_store.h"

namespace eng {
class Button;
class Scene;
}  // namespace eng

class AdsCallerManager : public eng::Component {
 public:
  // The live manager (null until one is created, and once it is destroyed).
  static inline eng::Ref<AdsCallerManager>& instance = game_context().ads;
  static AdsCallerManager* Instance() { return instance.get(); }
  // As Instance(); when none is recorded, an existing manager among `scene`'s objects is
  // recorded and kept across loads.
  static AdsCallerManager* Instance(eng::Scene& scene);

  // The pending reward of the next rewarded video (each offer sets one, clears the others).
  bool getFreeEnergy = false;
  bool getCoins = false;
  bool getLife = false;
  bool doubleCash = false;
  bool doubleDiamons = false;

  // Scene settings: the published test identifiers of the primary network and the second
  // network's test mode, or the identifiers below.
  bool test_Ad = true;
  std::string Android_PrimoAppId, Android_PrimoBannerAdId, Android_PrimoIntestritialAdId, Android_RewardedPrimoAdID,
      Android_SecundoAdId;
  std::string ios_PrimoAppId, ios_PrimoBannerAdId, ios_PrimoIntestritialAdId, ios_RewardedPrimoAdID, ios_SecundoAdId;

  void on_created() override;
  void on_first_frame() override;
  void on_frame() override;

  // --- moments (the screens) ---
  void LoadAdCall();
  void IntestritialAdCall();
  void PauseAdCall();
  void LevelCompleteAdCall();
  void LevelFailedAdCall();

  // --- banners (scene controls) ---
  void RequestBanner();
  void HideBanner();
  void Show_SecundoBannerAd();

  // --- requests ---
  eng::ads::AdRequest CreateAdRequest() const;
  void RequestInterstitial();
  void RequestRewardBasedVideo();
  // Starts a routine that shows the second network's "video" placement once it is ready,
  // checking now and then every 0.25 s of game time.
  void ShowAdWhenReady();

  // --- rewarded videos ---
  void RewardedAdShowMultiple();
  void HandleShowResult(eng::ads::ShowResult result);
  void HandleRewardBasedVideoRewarded(eng::ads::RewardBasedVideoAd* sender, const eng::ads::Reward& reward);
  // Pays the reward of the first flag set, in a fixed order; nothing when none is set.
  void Reward_Player();

  // --- the primary network's events ---
  void HandleAdLoaded();
  void HandleAdFailedToLoad(const std::string& message);
  void HandleAdOpened();
  void HandleAdClosed();
  void HandleAdLeftApplication();
  void HandleInterstitialLoaded();
  void HandleInterstitialFailedToLoad(const std::string& message);
  void HandleInterstitialOpened();
  void HandleInterstitialClosed();
  void HandleInterstitialLeftApplication();
  void HandleRewardBasedVideoLoaded();
  void HandleRewardBasedVideoFailedToLoad(const std::string& message);
  void HandleRewardBasedVideoOpened();
  void HandleRewardBasedVideoStarted();
  void HandleRewardBasedVideoClosed();
  void HandleRewardBasedVideoLeftApplication();

  // Sets `which` and clears the four others.
  void set_pending(bool AdsCallerManager::*which);

  // --- read by tests and the window ---
  const std::string& primo_app_id() const { return PrimoAppId; }
  const std::string& primo_banner_id() const { return PrimoBannerAdId; }
  const std::string& primo_interstitial_id() const { return PrimoIntestritialAdId; }
  const std::string& primo_rewarded_id() const { return RewardedPrimoAdID; }
  const std::string& secundo_id() const { return SecundoAdId; }
  bool banner_loaded() const { return BannerLoadedBool; }
  bool has_interstitial() const { return interstitial != nullptr; }
  bool has_rewarded_video() const { return rewardBasedVideo != nullptr; }
  size_t waiting_routines() const { return waiting_.size(); }

 private:
  bool connected() const;
  bool ads_off() const;
  // The request flags: one request carried out (and its flag put back), as on_frame asks.
  void read_request_flags(eng::PreferenceStore& prefs);
  // The ShowAdWhenReady routines whose wait is over.
  void run_waiting_checks();
  // Shows the interstitial when it is loaded and requests the next one; false when not loaded.
  bool show_loaded_interstitial();
  // One check of a ShowAdWhenReady routine; true when the routine is over.
  bool video_check();

  // The request flags, once read and found all at rest, stay so until something is written (a
  // flag at 1 is read again every frame).
  eng::StoreWatch flags_;

  std::string video_placementId = "video";
  std::string reward_placementId = "rewardedVideo";
  eng::Ref<eng::Button> adButton;
  std::unique_ptr<eng::ads::BannerView> bannerView;
  std::unique_ptr<eng::ads::InterstitialAd> interstitial;
  eng::ads::RewardBasedVideoAd* rewardBasedVideo = nullptr;  // the network's shared one
  std::string PrimoAppId, PrimoBannerAdId, PrimoIntestritialAdId, RewardedPrimoAdID;
  std::string SecundoAdId;
  bool BannerLoadedBool = false;

  // Game times at which the waiting ShowAdWhenReady routines check again. They live in the
  // manager (not in the scene's scheduler) so that they outlive scene loads as it does.
  std::vector<double> waiting_;
  // A primary-network video this manager showed whose reward is still to be paid.
  bool primaryRewardOwed_ = false;
};

void register_ads_caller_manager(eng::Registry& r);
