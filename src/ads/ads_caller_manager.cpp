// The ad manager's rules: identifiers, set-up, moments, request flags, banners, requests,
// the waiting routine, rewarded videos and the primary network's seventeen event handlers.
#include "ads/ads_caller_manager.h"

#include <fmt/format.h>

#include "core/keys.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "spinner/spinner.h"

namespace {

// Shows interstitials, banners and rewarded videos from two ad networks and pays the player for
// watched videos. One manager lives across scene loads; it picks its identifiers when created and
// subscribes to the primary network on its first frame. After that, other code asks for ads by
// setting integer flags in the preferences, which the frame step turns into calls, or by calling
// the registered ops. The outcome of a rewarded video goes back through the RewardWacthed
// preference (0 none yet, 1 earned, 2 not earned), and the pending booleans decide what the
// payment is.
constexpr double kReadyCheckEvery = 0.25;  // s of game time between two readiness checks

}  // namespace

// Returns the known manager without a search; otherwise takes the first one on a live object of
// the scene and keeps that object across loads. If this runs before that manager's on_created,
// on_created finds itself already in place and changes nothing. The result is null when the scene
// has no manager.
AdsCallerManager* AdsCallerManager::Instance(eng::Scene& scene) {
  if (!instance) {
    for (auto& o : scene.objects())
      if (!o->destroyed())
        if (auto* m = o->get_component<AdsCallerManager>()) {
          instance = m->self_ref(m);
          o->set_keep_across_loads(true);
          break;
        }
  }
  return instance.get();
}

// ---------------------------------------------------------------- life

void AdsCallerManager::on_created() {
  // 1. The identifiers of the platform we run on, and the second network's start.
  auto& second = engine().second_ads();
  auto platform = engine().device().platform;
  // On other platforms the identifiers keep the values they had, and the second network is not
  // initialized here.
  if (platform == eng::RuntimePlatform::Android || platform == eng::RuntimePlatform::IPhonePlayer) {
    bool android = platform == eng::RuntimePlatform::Android;
    const auto& test = android ? eng::ads::kAndroidTestIdentifiers : eng::ads::kIosTestIdentifiers;
    if (test_Ad) {
      PrimoAppId = test.app;
      PrimoBannerAdId = test.banner;
      PrimoIntestritialAdId = test.interstitial;
      RewardedPrimoAdID = test.rewarded_video;
    } else {
      PrimoAppId = android ? Android_PrimoAppId : ios_PrimoAppId;
      PrimoBannerAdId = android ? Android_PrimoBannerAdId : ios_PrimoBannerAdId;
      PrimoIntestritialAdId = android ? Android_PrimoIntestritialAdId : ios_PrimoIntestritialAdId;
      RewardedPrimoAdID = android ? Android_RewardedPrimoAdID : ios_RewardedPrimoAdID;
    }
    // The second network has no separate test identifier: it gets the platform's own one in both
    // cases, and test_Ad is passed on to Initialize instead.
    SecundoAdId = android ? Android_SecundoAdId : ios_SecundoAdId;
    if (second.IsSupported()) second.Initialize(SecundoAdId, test_Ad);
  }
  // 2. No rewarded video has been watched yet.
  engine().prefs().set_int(keys::RewardWacthed, 0);
  // 3. One manager for the whole run: a later copy (the next scene's) gives way to the first.
  if (!instance) {
    instance = self_ref(this);
    object().set_keep_across_loads(true);
  } else if (instance.get() != this) {
    // By now the copy has already run the steps above, so each scene that brings one also puts
    // RewardWacthed back to 0.
    scene().destroy(&object());
  }
}

// Order matters: the primary network is initialized before its video object is fetched, and the
// handlers are added before the first request, so no early event is missed. Without a connection
// the method stops before rewardBasedVideo is set, which is why later code tests that pointer.
void AdsCallerManager::on_first_frame() {
  if (instance.get() != this) return;  // a copy on its way out sets nothing up
  if (!connected()) return;            // not retried in this run
  engine().log().info("Internet Available");
  auto& primary = engine().primary_ads();
  primary.Initialize(PrimoAppId);

  // The handlers capture a Ref instead of `this` and test it at each event, so an event that finds
  // the manager gone is dropped.
  eng::Ref<AdsCallerManager> self = self_ref(this);
  if (auto* b = object().get_component<eng::Button>()) {
    adButton = b->self_ref(b);
    auto call = std::make_shared<eng::BoundCall>();
    call->target = object_ref();
    call->type = type();
    // The button's call goes through the registered op, not a direct function pointer. If the type
    // or the op is not found, nothing is added to onClick.
    call->op = type() ? type()->find_op(&AdsCallerManager::RewardedAdShowMultiple) : nullptr;
    call->ref = object().name();
    if (call->op) b->onClick.push_back(eng::Binding{call});
  }

  // The same video object serves every request, so its handlers are added once here. Banners and
  // interstitials are created anew and get theirs each time.
  rewardBasedVideo = &primary.RewardedVideo();
  auto& v = *rewardBasedVideo;
  v.OnAdLoaded.add([self] { if (self) self->HandleRewardBasedVideoLoaded(); });
  v.OnAdFailedToLoad.add([self](const std::string& m) { if (self) self->HandleRewardBasedVideoFailedToLoad(m); });
  v.OnAdOpening.add([self] { if (self) self->HandleRewardBasedVideoOpened(); });
  v.OnAdStarted.add([self] { if (self) self->HandleRewardBasedVideoStarted(); });
  v.OnAdRewarded.add([self](eng::ads::RewardBasedVideoAd* sender, const eng::ads::Reward& r) {
    if (self) self->HandleRewardBasedVideoRewarded(sender, r);
  });
  v.OnAdClosed.add([self] { if (self) self->HandleRewardBasedVideoClosed(); });
  v.OnAdLeavingApplication.add([self] { if (self) self->HandleRewardBasedVideoLeftApplication(); });

  RequestRewardBasedVideo();
  // Only the interstitial depends on NoAdsPurchase; rewarded videos stay available to a player who
  // has bought the ads off.
  if (engine().prefs().get_int(keys::NoAdsPurchase, 0) == 0) RequestInterstitial();
}

void AdsCallerManager::on_frame() {
  auto& prefs = engine().prefs();
  // The flags are read again only after a preference write, which spares the lookups on quiet
  // frames.
  if (flags_.written_since_read(prefs)) read_request_flags(prefs);
  run_waiting_checks();
}

// Serves the flags by priority. With LoadAdCallDB and PauseAdCallDB both at 1 and a connection,
// this frame runs LoadAdCall and clears its flag, and the next frame comes to PauseAdCallDB.
// Offline, the first flag found stays at 1 and those behind it wait too. With the ads off, the
// four flags are left untouched.
void AdsCallerManager::read_request_flags(eng::PreferenceStore& prefs) {
  bool at_rest = true;
  // The request flags, in this order; at most one of the four per frame. The connection is
  // asked only when a flag is at 1 (the answer would change nothing otherwise).
  if (!ads_off()) {
    struct Flag {
      const char* key;
      void (AdsCallerManager::*op)();
    };
    static constexpr Flag kFlags[] = {{keys::LoadAdCallDB, &AdsCallerManager::LoadAdCall},
                                      {keys::PauseAdCallDB, &AdsCallerManager::PauseAdCall},
                                      {keys::LvlCompleteAdCallDB, &AdsCallerManager::LevelCompleteAdCall},
                                      {keys::LvlFailedAdCallDB, &AdsCallerManager::LevelFailedAdCall}};
    for (const Flag& f : kFlags)
      if (prefs.get_int(f.key, 0) == 1) {
        at_rest = false;
        if (connected()) {
          (this->*f.op)();
          // Cleared after the call, so a 1 the call itself wrote to this key would be lost.
          prefs.set_int(f.key, 0);
        }
        break;
      }
  }
  // Served in addition to one of the four, and also with the ads off. The flag is cleared even
  // when offline, because RewardedAdShowMultiple then reports the failure as RewardWacthed 2.
  if (prefs.get_int(keys::RewardAdCallDB, 0) == 1) {
    at_rest = false;
    RewardedAdShowMultiple();
    prefs.set_int(keys::RewardAdCallDB, 0);
  }
  // A frame that found a flag at 1 must not count as read: another flag may still be waiting its
  // turn, or the same one a connection.
  if (at_rest) flags_.read(prefs);
  else flags_.forget();
}

void AdsCallerManager::run_waiting_checks() {
  // The waiting ShowAdWhenReady routines whose 0.25 s of game time are over.
  if (!waiting_.empty()) {
    const double now = engine().time().time();
    // Each entry is the game time of its next check. The index stays put after an erase, because
    // the following entry has moved into that place.
    for (size_t i = 0; i < waiting_.size();) {
      // The tolerance lets a due time that rounding put a hair ahead of the clock count as
      // reached.
      if (waiting_[i] > now + eng::Time::kEpsilon) {
        ++i;
        continue;
      }
      if (video_check()) {
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        // Counted from the due time, not from now: an entry due at 10.25 and checked at 10.30 is
        // next due at 10.50. After a long frame it falls due again on the following frames, one
        // check in each, until it has caught up.
        waiting_[i] += kReadyCheckEvery;
        ++i;
      }
    }
  }
}

bool AdsCallerManager::connected() const { return engine().network().reachable(); }

// A missing preference reads as 0, ads on; any other value, not just 1, turns them off.
bool AdsCallerManager::ads_off() const { return engine().prefs().get_int(keys::NoAdsPurchase, 0) != 0; }

// ---------------------------------------------------------------- moments

bool AdsCallerManager::show_loaded_interstitial() {
  // An interstitial that is still loading counts as none. The false result sends PauseAdCall and
  // LevelCompleteAdCall to the second network's video.
  if (!interstitial || !interstitial->IsLoaded()) return false;
  interstitial->Show();
  RequestInterstitial();  // the one on screen is replaced at once
  return true;
}

// Shows an interstitial if one is loaded and otherwise nothing: this moment neither falls back to
// a video nor waits.
void AdsCallerManager::LoadAdCall() {
  if (ads_off()) return;
  show_loaded_interstitial();
}

void AdsCallerManager::IntestritialAdCall() { LoadAdCall(); }

// If the game is paused with a time scale of 0, game time stands still, so a video that is not
// ready at once is checked again only after the game resumes.
void AdsCallerManager::PauseAdCall() {
  if (ads_off()) return;
  if (!show_loaded_interstitial()) ShowAdWhenReady();
}

void AdsCallerManager::LevelCompleteAdCall() {
  if (ads_off()) return;
  if (!show_loaded_interstitial()) ShowAdWhenReady();
}

// The preference is reversed here: the video goes first and the interstitial is the fallback.
// Since readiness is tested beforehand, this moment does not normally leave a check waiting.
void AdsCallerManager::LevelFailedAdCall() {
  if (ads_off()) return;
  if (engine().second_ads().IsReady(video_placementId)) ShowAdWhenReady();
  else show_loaded_interstitial();
}

// ---------------------------------------------------------------- banners

void AdsCallerManager::RequestBanner() {
  if (!connected() || ads_off()) return;
  // BannerLoadedBool is set by a banner's own load event, so bannerView exists whenever it is
  // true.
  if (BannerLoadedBool) {
    bannerView->Show();
    return;
  }
  // A banner that failed or is still loading is dropped before its successor is made, so the
  // manager holds one at a time.
  if (bannerView) bannerView->Destroy();
  bannerView = engine().primary_ads().CreateBanner(PrimoBannerAdId, eng::ads::AdSize::SmartBanner,
                                                   eng::ads::AdPosition::Top);
  eng::Ref<AdsCallerManager> self = self_ref(this);
  auto& b = *bannerView;
  b.OnAdLoaded.add([self] { if (self) self->HandleAdLoaded(); });
  b.OnAdFailedToLoad.add([self](const std::string& m) { if (self) self->HandleAdFailedToLoad(m); });
  b.OnAdOpening.add([self] { if (self) self->HandleAdOpened(); });
  b.OnAdClosed.add([self] { if (self) self->HandleAdClosed(); });
  b.OnAdLeavingApplication.add([self] { if (self) self->HandleAdLeftApplication(); });
  b.LoadAd(CreateAdRequest());
}

void AdsCallerManager::HideBanner() {
  // The BannerLoadedBool test also guards the pointer, which is null until the first
  // RequestBanner.
  if (!connected() || ads_off() || !BannerLoadedBool) return;
  bannerView->Hide();  // stays loaded: the next RequestBanner shows it again
}

void AdsCallerManager::Show_SecundoBannerAd() {
  engine().second_ads().ShowBanner("banner");
  engine().log().info("Secundo Banner");
}

// ---------------------------------------------------------------- requests

eng::ads::AdRequest AdsCallerManager::CreateAdRequest() const {
  // Banners, interstitials and rewarded videos all use this request, so a change here reaches all
  // three. The gender and birthday are fixed values, not taken from the player.
  return eng::ads::AdRequestBuilder()
      .AddTestDevice("SIMULATOR")
      .AddTestDevice("0123456789ABCDEF0123456789ABCDEF")
      .AddKeyword("game")
      .SetGender(eng::ads::Gender::Male)
      .SetBirthday({1985, 1, 1})
      .TagForChildDirectedTreatment(false)
      .AddExtra("color_bg", "9B30FF")
      .Build();
}

// Each request makes a new object, with handlers added before LoadAd so that its result is not
// missed.
void AdsCallerManager::RequestInterstitial() {
  if (interstitial) interstitial->Destroy();
  interstitial = engine().primary_ads().CreateInterstitial(PrimoIntestritialAdId);
  eng::Ref<AdsCallerManager> self = self_ref(this);
  auto& i = *interstitial;
  i.OnAdLoaded.add([self] { if (self) self->HandleInterstitialLoaded(); });
  i.OnAdFailedToLoad.add([self](const std::string& m) { if (self) self->HandleInterstitialFailedToLoad(m); });
  i.OnAdOpening.add([self] { if (self) self->HandleInterstitialOpened(); });
  i.OnAdClosed.add([self] { if (self) self->HandleInterstitialClosed(); });
  i.OnAdLeavingApplication.add([self] { if (self) self->HandleInterstitialLeftApplication(); });
  i.LoadAd(CreateAdRequest());
}

void AdsCallerManager::RequestRewardBasedVideo() {
  // Needed because HandleShowResult and the registered op can come here in a run that started
  // offline, where on_first_frame never set the video.
  if (!rewardBasedVideo) return;
  rewardBasedVideo->LoadAd(CreateAdRequest(), RewardedPrimoAdID);
}

// Each call whose first check fails adds an entry of its own: called at 12.0, it is checked again
// at 12.25. Several calls can therefore wait side by side, each until its own check succeeds.
void AdsCallerManager::ShowAdWhenReady() {
  // The routine's first check runs at once, even under a time scale of 0; then it waits.
  if (!video_check()) waiting_.push_back(engine().time().time() + kReadyCheckEvery);
}

// The result says whether the placement was ready, not whether an ad was shown: ready but
// unshowable content also ends the waiting.
bool AdsCallerManager::video_check() {
  auto& second = engine().second_ads();
  if (!second.IsReady(video_placementId)) return false;
  auto content = second.GetPlacementContent(video_placementId);
  if (content && content->IsShowableAd()) content->Show();  // its outcome is not observed
  return true;
}

// ---------------------------------------------------------------- rewarded videos

void AdsCallerManager::RewardedAdShowMultiple() {
  if (!connected()) {
    engine().prefs().set_int(keys::RewardWacthed, 2);
    return;
  }
  if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
    // Set before Show, so that a reward event raised during the call already finds it.
    primaryRewardOwed_ = true;
    rewardBasedVideo->Show();
    return;
  }
  // The second network is tried only when the primary one has no loaded video.
  auto content = engine().second_ads().GetPlacementContent(reward_placementId);
  if (!content || !content->IsShowableAd()) return;
  eng::Ref<AdsCallerManager> self = self_ref(this);
  // One result per show: a second report of the same show is not paid again.
  auto reported = std::make_shared<bool>(false);
  // The flag is shared so that every copy of this callback sees the same value. It is set before
  // the result is handled, so a report that arrives meanwhile is ignored as well.
  content->Show({[self, reported](eng::ads::ShowResult r) {
    if (*reported || !self) return;
    *reported = true;
    self->HandleShowResult(r);
  }});
}

// Only a finished video records 1 and pays; a failed or skipped one records 2. A failure also
// starts the second network again and requests a new primary video in preparation for the next
// try.
void AdsCallerManager::HandleShowResult(eng::ads::ShowResult result) {
  auto& prefs = engine().prefs();
  switch (result) {
    case eng::ads::ShowResult::Failed:
      engine().log().error("Video failed to show");
      prefs.set_int(keys::RewardWacthed, 2);
      engine().second_ads().ClassicInitialize(SecundoAdId, false);
      RequestRewardBasedVideo();
      break;
    case eng::ads::ShowResult::Skipped:
      engine().log().warning("The player skipped the video - DO NOT REWARD!");
      prefs.set_int(keys::RewardWacthed, 2);
      break;
    case eng::ads::ShowResult::Finished:
      // Recorded before the payment, so code run by Reward_Player already reads 1.
      prefs.set_int(keys::RewardWacthed, 1);
      Reward_Player();
      break;
  }
}

// A video of the primary network that earned its reward pays the pending reward, as a
// finished video of the second network does: the player watched what the offer asked for.
// It pays once per video this manager showed (primaryRewardOwed_ is set by the show and
// cleared by the first reward event or the close), so a repeated reward event, or one for a
// show the game did not ask for, records the outcome and pays nothing.
void AdsCallerManager::HandleRewardBasedVideoRewarded(eng::ads::RewardBasedVideoAd*, const eng::ads::Reward& reward) {
  engine().log().info(fmt::format("HandleRewardBasedVideoRewarded event received for {} {}", reward.amount, reward.type));
  engine().prefs().set_int(keys::RewardWacthed, 1);
  if (!primaryRewardOwed_) return;
  // Cleared before paying, so an event raised during the payment cannot pay a second time.
  primaryRewardOwed_ = false;
  Reward_Player();
}

// Clears all five choices and then sets one, so at most one is pending afterwards. `which` must be
// one of these five, or a later choice would not clear it.
void AdsCallerManager::set_pending(bool AdsCallerManager::*which) {
  getFreeEnergy = getCoins = getLife = doubleCash = doubleDiamons = false;
  this->*which = true;
}

// Pays the first choice found set, in this order, and leaves it set: a second call pays again.
// That is why the callers guard against repeated reports. Without a hub the first four choices pay
// nothing.
void AdsCallerManager::Reward_Player() {
  GameHub* ui = game_context().hub.get();
  if (getFreeEnergy) {
    if (ui) ui->Reward();
  } else if (getCoins) {
    if (ui) ui->Reward_OnVideo(20, 10);
  } else if (doubleCash) {
    if (ui) ui->Double_Cash();
  } else if (doubleDiamons) {
    if (ui) ui->Double_Diamond();
  } else if (getLife) {
    // This choice is paid through the wheel instead of the hub, and only if a wheel exists.
    if (Spinner* s = Spinner::Instance()) s->Video_Watched();
  }
}

// ---------------------------------------------------------------- the primary network's events

void AdsCallerManager::HandleAdLoaded() {
  engine().log().info("HandleAdLoaded event received");
  // From here on RequestBanner shows this banner again instead of making a new one, and HideBanner
  // can act.
  BannerLoadedBool = true;
}
void AdsCallerManager::HandleAdFailedToLoad(const std::string& message) {
  engine().log().info("HandleFailedToReceiveAd event received with message: " + message);
  // The next RequestBanner destroys this banner and starts afresh.
  BannerLoadedBool = false;
}
// The handlers from here to HandleRewardBasedVideoStarted only log; no state depends on them.
void AdsCallerManager::HandleAdOpened() { engine().log().info("HandleAdOpened event received"); }
void AdsCallerManager::HandleAdClosed() { engine().log().info("HandleAdClosed event received"); }
void AdsCallerManager::HandleAdLeftApplication() { engine().log().info("HandleAdLeftApplication event received"); }
void AdsCallerManager::HandleInterstitialLoaded() { engine().log().info("HandleInterstitialLoaded event received"); }
void AdsCallerManager::HandleInterstitialFailedToLoad(const std::string& message) {
  engine().log().info("HandleInterstitialFailedToLoad event received with message: " + message);
}
void AdsCallerManager::HandleInterstitialOpened() { engine().log().info("HandleInterstitialOpened event received"); }
void AdsCallerManager::HandleInterstitialClosed() { engine().log().info("HandleInterstitialClosed event received"); }
void AdsCallerManager::HandleInterstitialLeftApplication() {
  engine().log().info("HandleInterstitialLeftApplication event received");
}
void AdsCallerManager::HandleRewardBasedVideoLoaded() {
  engine().log().info("HandleRewardBasedVideoLoaded event received");
}
void AdsCallerManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
  engine().log().info("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}
void AdsCallerManager::HandleRewardBasedVideoOpened() {
  engine().log().info("HandleRewardBasedVideoOpened event received");
}
void AdsCallerManager::HandleRewardBasedVideoStarted() {
  engine().log().info("HandleRewardBasedVideoStarted event received");
}
// The reward event has to come before the close to be paid. One that arrives afterwards still
// records 1 in RewardWacthed but pays nothing.
void AdsCallerManager::HandleRewardBasedVideoClosed() {
  engine().log().info("HandleRewardBasedVideoClosed event received");
  primaryRewardOwed_ = false;  // closed without its reward: nothing is owed any more
}
void AdsCallerManager::HandleRewardBasedVideoLeftApplication() {
  engine().log().info("HandleRewardBasedVideoLeftApplication event received");
}

// ---------------------------------------------------------------- registration

void register_ads_caller_manager(eng::Registry& r) {
  using M = AdsCallerManager;
  // The identifiers in use, such as PrimoAppId, are not registered, since on_created derives them
  // from the per-platform fields below. The button set up in on_first_frame depends on the
  // RewardedAdShowMultiple op staying in this list.
  r.add<M>("AdsCallerManager")
      .field("getFreeEnergy", &M::getFreeEnergy)
      .field("getCoins", &M::getCoins)
      .field("getLife", &M::getLife)
      .field("doubleCash", &M::doubleCash)
      .field("doubleDiamons", &M::doubleDiamons)
      .field("test_Ad", &M::test_Ad)
      .field("Android_PrimoAppId", &M::Android_PrimoAppId)
      .field("Android_PrimoBannerAdId", &M::Android_PrimoBannerAdId)
      .field("Android_PrimoIntestritialAdId", &M::Android_PrimoIntestritialAdId)
      .field("Android_RewardedPrimoAdID", &M::Android_RewardedPrimoAdID)
      .field("Android_SecundoAdId", &M::Android_SecundoAdId)
      .field("ios_PrimoAppId", &M::ios_PrimoAppId)
      .field("ios_PrimoBannerAdId", &M::ios_PrimoBannerAdId)
      .field("ios_PrimoIntestritialAdId", &M::ios_PrimoIntestritialAdId)
      .field("ios_RewardedPrimoAdID", &M::ios_RewardedPrimoAdID)
      .field("ios_SecundoAdId", &M::ios_SecundoAdId)
      .op("Reward_Player", &M::Reward_Player)
      .op("RewardedAdShowMultiple", &M::RewardedAdShowMultiple)
      .op("LoadAdCall", &M::LoadAdCall)
      .op("IntestritialAdCall", &M::IntestritialAdCall)
      .op("PauseAdCall", &M::PauseAdCall)
      .op("LevelCompleteAdCall", &M::LevelCompleteAdCall)
      .op("LevelFailedAdCall", &M::LevelFailedAdCall)
      .op("RequestBanner", &M::RequestBanner)
      .op("HideBanner", &M::HideBanner)
      .op("Show_SecundoBannerAd", &M::Show_SecundoBannerAd)
      .op("RequestInterstitial", &M::RequestInterstitial)
      .op("RequestRewardBasedVideo", &M::RequestRewardBasedVideo)
      .op("ShowAdWhenReady", &M::ShowAdWhenReady);
}
