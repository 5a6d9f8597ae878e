// The ad manager's placement rules on the simulated networks: which moment shows what, with
// the ads on or off and the device online or not; the saved request flags; the waiting
// routine under a paused game; the interstitial's replacement; one manager across scenes;
// the identifiers per platform; banners; and the log lines of the primary network's events.
#include <gtest/gtest.h>

#include <algorithm>

#include "ads/ads_caller_manager.h"
#include "ads_support.h"
#include "core/game_manager.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "screens/ui_manager.h"

namespace {

using adtest::called;
using adtest::Device;
using adtest::shown_since;

// Pairs one placement moment with one device state. The moment is a pointer to a member function,
// so a single test body can run each of them without a switch.
struct MomentCase {
  const char* name;
  Device device;
  void (AdsCallerManager::*moment)();
  const char* shown;  // "interstitial", "video" or ""
  bool waits;         // a ShowAdWhenReady routine is left waiting
};

// googletest finds this overload by argument lookup and uses it when it prints a parameter.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.name; }

class Moments : public ::testing::TestWithParam<MomentCase> {};

// Lets the loads finish, empties the trace, runs the one moment and then reads back from the trace
// which ad was shown. Whether a routine was left behind is asked of the manager itself, since a
// routine that is still waiting has shown nothing.
TEST_P(Moments, ShowByThePlacementRules) {
  const MomentCase& c = GetParam();
  auto g = adtest::start(c.device);
  g->run_until(1.0);  // every load has had its half second
  auto* ads = AdsCallerManager::Instance();
  ASSERT_TRUE(ads);
  g->clear_events();
  // The trace was just emptied, so counting from zero takes in everything the moment causes and
  // nothing from the loading before it.
  const double at = 0;
  (ads->*c.moment)();
  // Half a second leaves room for two of the waiting routine's quarter-second checks, so a video
  // that should stay away would have had its chance to appear.
  g->run_until(1.5);
  // The helper reports the first show call it meets, so this checks which ad came first after the
  // moment.
  EXPECT_EQ(shown_since(*g, at), c.shown);
  EXPECT_EQ(ads->waiting_routines() > 0, c.waits);
  // Stricter than showing nothing: ad_calls also lists the questions put to a network, such as
  // "interstitial_is_loaded" or "is_ready", and with ads off even those must be absent.
  if (c.device.no_ads) {
    EXPECT_TRUE(adtest::ad_calls(*g, at).empty()) << "ads off: nothing is even asked";
  }
}

// Takes the defaults of Device: online, ads that finish, no purchase, Android.
const Device kOn{};
// The third value is the saved "NoAdsPurchase". The device stays online, so a missing ad in these
// cases comes from the purchase and not from the connection.
const Device kNoAds{true, "finish", 1};
const Device kOffline{false, "finish"};
// Online, but loads end in "No fill", which separates having no ad from having no network.
const Device kNoFill{true, "none"};

// Without an interstitial the moments differ: pause and complete leave a routine waiting for the
// second network's video, while exit and failed give up at once. The case names become test names,
// so they must be unique and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Moments,
    ::testing::Values(
        MomentCase{"exit_shows_the_loaded_interstitial", kOn, &AdsCallerManager::LoadAdCall, "interstitial", false},
        MomentCase{"the_scene_controls_interstitial_too", kOn, &AdsCallerManager::IntestritialAdCall, "interstitial",
                   false},
        MomentCase{"pause_prefers_the_interstitial", kOn, &AdsCallerManager::PauseAdCall, "interstitial", false},
        MomentCase{"complete_prefers_the_interstitial", kOn, &AdsCallerManager::LevelCompleteAdCall, "interstitial",
                   false},
        MomentCase{"failed_prefers_the_ready_video", kOn, &AdsCallerManager::LevelFailedAdCall, "video", false},
        MomentCase{"no_ads_exit", kNoAds, &AdsCallerManager::LoadAdCall, "", false},
        MomentCase{"no_ads_pause", kNoAds, &AdsCallerManager::PauseAdCall, "", false},
        MomentCase{"no_ads_complete", kNoAds, &AdsCallerManager::LevelCompleteAdCall, "", false},
        MomentCase{"no_ads_failed", kNoAds, &AdsCallerManager::LevelFailedAdCall, "", false},
        MomentCase{"offline_exit_shows_nothing", kOffline, &AdsCallerManager::LoadAdCall, "", false},
        MomentCase{"offline_pause_waits_for_the_video", kOffline, &AdsCallerManager::PauseAdCall, "", true},
        MomentCase{"offline_complete_waits_for_the_video", kOffline, &AdsCallerManager::LevelCompleteAdCall, "", true},
        MomentCase{"offline_failed_shows_nothing", kOffline, &AdsCallerManager::LevelFailedAdCall, "", false},
        MomentCase{"no_fill_exit", kNoFill, &AdsCallerManager::LoadAdCall, "", false},
        MomentCase{"no_fill_pause_waits", kNoFill, &AdsCallerManager::PauseAdCall, "", true},
        MomentCase{"no_fill_failed", kNoFill, &AdsCallerManager::LevelFailedAdCall, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The hub's own moments reach the manager: pause, completion, failure, and the menu's exit.
struct ScreenCase {
  const char* name;
  int scene;
  const char* op;    // the hub's operation, as its button or timer runs it
  // Set a tenth of a second past the hub's own delay: the completion screen comes 10 s after
  // Level_Completed and the game-over screen 2 s after Game_Over, while the buttons act at once.
  double wait;       // until the moment comes
  const char* shown;
};

// Runs each operation by its name in a new game, so the ad shown proves the whole way from the hub
// to the manager and not just the manager's own method.
TEST(ScreenMoments, EachScreenMomentReachesTheManager) {
  for (const ScreenCase& c : {ScreenCase{"pause button", 1, "Pause_Btn", 0.1, "interstitial"},
                              ScreenCase{"pause icon", 1, "Pause_Btn_Clicked", 0.1, "interstitial"},
                              ScreenCase{"level completed", 1, "Level_Completed", 10.1, "interstitial"},
                              ScreenCase{"game over", 1, "Game_Over", 2.1, "video"},
                              ScreenCase{"exit", 0, "ExitBtn", 0.1, "interstitial"}}) {
    auto g = adtest::start(kOn, c.scene);
    g->run_until(1.0);
    g->clear_events();
    const double at = g->now();
    // Level_Completed and Game_Over belong to the GameManager, the other operations to the
    // UIManager. The cast gives both branches of the conditional one common pointer type, and the
    // std::string makes the comparison go by text instead of by address.
    eng::Component* owner = c.op == std::string("Level_Completed") || c.op == std::string("Game_Over")
                                ? static_cast<eng::Component*>(g->component<GameManager>())
                                : g->component<UIManager>();
    ASSERT_TRUE(owner) << c.name;
    owner->type()->find_op(c.op)->call(*owner, {});
    g->run_until(at + c.wait);
    EXPECT_EQ(shown_since(*g, 0), c.shown) << c.name;
  }
}

// ---------------------------------------------------------------- request flags

struct FlagCase {
  const char* name;
  Device device;
  // Covers all four flags other than the rewarded one, including LvlFailedAdCallDB, whose moment
  // goes to the video.
  bool interstitial_flags_served;
};

// Sets all five flags at once and compares what is left of them. A served flag is written back to
// 0, while one that can't be served keeps its 1 and so stays requested.
TEST(RequestFlags, TheFourAdFlagsNeedAdsAndANetworkTheRewardedOneNeither) {
  for (const FlagCase& c : {FlagCase{"online", kOn, true}, FlagCase{"ads off", kNoAds, false},
                            FlagCase{"offline", kOffline, false}}) {
    auto g = adtest::start(c.device);
    g->run_until(1.0);
    for (const char* k : {"LoadAdCallDB", "PauseAdCallDB", "LvlCompleteAdCallDB", "LvlFailedAdCallDB"})
      g->prefs().set_int(k, 1);
    g->prefs().set_int("RewardAdCallDB", 1);
    g->clear_events();
    // Each served flag may put an ad up, which holds the game (and the polling) until it
    // closes: three interstitials of 3 s and the second network's video of 5 s.
    g->run_until(1.0 + 3 * 3.0 + 5.0 + 0.5);
    // The helper's fallback is -99, so a key that had vanished would match neither 0 nor 1.
    for (const char* k : {"LoadAdCallDB", "PauseAdCallDB", "LvlCompleteAdCallDB", "LvlFailedAdCallDB"})
      EXPECT_EQ(adtest::saved(*g, k), c.interstitial_flags_served ? 0 : 1) << c.name << " " << k;
    EXPECT_EQ(adtest::saved(*g, "RewardAdCallDB"), 0) << c.name;
    // The "ads off" case takes this branch too, because its device is online: the purchase stops
    // the other four moments but not a rewarded video the player asks for.
    if (c.device.online) {
      EXPECT_TRUE(called(*g, "primary rewarded_show")) << c.name;
    } else {
      // Offline the request is still used up: its flag goes back to 0 and the outcome is recorded
      // as 2 without a call to the primary network's show.
      EXPECT_EQ(adtest::saved(*g, "RewardWacthed"), 2) << c.name;
      EXPECT_FALSE(called(*g, "primary rewarded_show")) << c.name;
    }
  }
}

TEST(RequestFlags, OneIsServedPerFrameInOrderAndOnlyAValueOfOne) {
  auto g = adtest::start(kOn);
  g->run_until(1.0);
  g->prefs().set_int("LoadAdCallDB", 2);
  // The failed flag is set before the pause flag on purpose. The resets below come in the opposite
  // order, which shows that the polling follows its own fixed order and not the order of writing.
  g->prefs().set_int("LvlFailedAdCallDB", 1);
  g->prefs().set_int("PauseAdCallDB", 1);
  g->clear_events();
  g->run_until(5.0);
  // Collects each flag's reset with its frame number. Filtering on the value 0 and on "AdCallDB"
  // keeps out the writes of 1 and 2 above and other keys such as "RewardWacthed".
  std::vector<std::pair<std::string, long>> resets;
  for (auto& e : g->events_of("pref"))
    if (e["value"] == 0 && std::string(e["key"]).find("AdCallDB") != std::string::npos)
      resets.push_back({e["key"], e["f"].get<long>()});
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[0].first, "PauseAdCallDB");
  EXPECT_EQ(resets[1].first, "LvlFailedAdCallDB");
  // The pause's interstitial holds the game: the next flag is served in the first frame of
  // the game after it closed.
  long closed = -1;
  for (auto& e : g->events_of("ad_screen"))
    if (e["value"] == false && closed < 0) closed = e["f"].get<long>();
  // Also catches an ad that never closed, since closed would then still be -1. The frame check
  // below means something only once this holds.
  ASSERT_GT(closed, resets[0].second);
  EXPECT_EQ(resets[1].second, closed + 1) << "the next one in the first frame after the ad";
  EXPECT_EQ(adtest::saved(*g, "LoadAdCallDB"), 2) << "a 2 is neither served nor reset";
  // Pause showed the interstitial; the failed moment then went to the second network.
  auto calls = adtest::ad_calls(*g);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "second show video"), calls.end());
  // Matches by prefix because the unit identifier follows the operation in the text. One show in
  // total means the failed moment did not use the replacement interstitial.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& s) { return s.rfind("primary interstitial_show", 0) == 0; }),
            1);
}

// ---------------------------------------------------------------- the waiting routine

TEST(ShowAdWhenReady, UnderAPauseItChecksOnceAndWaitsForGameTime) {
  // Pauses before anything has loaded, so the pause must leave a routine waiting, and then shows
  // that its quarter-second wait counts game time and not real time.
  auto g = adtest::start(kOn);
  g->run_until(0.2);  // nothing loaded yet: the pause has no interstitial, the video is not ready
  g->component<UIManager>()->Pause_Btn();
  // The rest of the test depends on this: with the time scale at 0 the routine's wait can't run
  // out.
  ASSERT_EQ(g->engine().time().time_scale(), 0.0f);
  // Counts over the whole trace, which this test never clears, so the numbers below are running
  // totals: 1 during the pause, 2 after it.
  auto checks = [&] {
    auto c = adtest::ad_calls(*g);
    return std::count(c.begin(), c.end(), "second is_ready video");
  };
  EXPECT_EQ(checks(), 1) << "the routine's first check is at once";
  g->run_until(3.0);  // the video is ready since 0.5 s, but game time stands still
  EXPECT_EQ(checks(), 1);
  EXPECT_EQ(shown_since(*g, 0), "");
  double resumed = g->now();
  g->component<UIManager>()->Resume_Btn();
  // 0.24 and 0.27 enclose the quarter second: nothing may show just before it, and the video must
  // be up just after it, with the slack of a frame.
  g->run_until(resumed + 0.24);
  EXPECT_EQ(shown_since(*g, 0), "");
  g->run_until(resumed + 0.27);
  EXPECT_EQ(shown_since(*g, 0), "video") << "a quarter second of game time later";
  EXPECT_EQ(checks(), 2);
  // The second check found the video ready, so the routine showed it and ended instead of going on
  // to check.
  EXPECT_EQ(AdsCallerManager::Instance()->waiting_routines(), 0u);
}

TEST(ShowAdWhenReady, AReadyVideoIsShownAtOnceEvenUnderAPause) {
  auto g = adtest::start({true, "fail"});  // shows fail at once: nothing stays on screen
  g->run_until(1.0);
  auto* ads = AdsCallerManager::Instance();
  ads->LoadAdCall();  // the interstitial goes; its replacement is still loading
  g->clear_events();
  // Stops time directly and not through Pause_Btn, which would ask for the pause ad itself and so
  // blur whose call showed the video.
  g->engine().time().set_time_scale(0);
  ads->PauseAdCall();
  // No frame runs between the call and this line, so the show must have happened inside
  // PauseAdCall itself.
  EXPECT_EQ(shown_since(*g, 0), "video");
  EXPECT_EQ(ads->waiting_routines(), 0u);
}

TEST(ShowAdWhenReady, RoutinesLiveAsLongAsTheManagerAcrossSceneLoads) {
  auto g = adtest::start(kOffline);
  g->run_until(1.0);
  AdsCallerManager::Instance()->PauseAdCall();
  AdsCallerManager::Instance()->LevelCompleteAdCall();
  // The new scene brings a manager of its own, which removes itself. The two routines belong to
  // the first manager and must go on with it.
  g->load(2);
  g->run_until(3.0);
  EXPECT_EQ(AdsCallerManager::Instance()->waiting_routines(), 2u) << "each call its own, none merged";
  // Starts at 1.1 s to leave out the two checks made at once at 1.0 s, so that only repeated ones
  // count.
  auto c = adtest::ad_calls(*g, 1.1);
  // From 1.1 s to 3.0 s there is room for seven full quarter-second waits, and two routines make
  // 14 checks. A lower bound is used because the exact number depends on where the frames fall.
  EXPECT_GE(std::count(c.begin(), c.end(), "second is_ready video"), 2 * 7) << "both keep checking";
}

// ---------------------------------------------------------------- interstitial, managers

TEST(Interstitial, AShowIsFollowedAtOnceByItsDestructionAndANewLoad) {
  auto g = adtest::start(kOn);
  g->run_until(1.0);
  g->clear_events();
  AdsCallerManager::Instance()->LoadAdCall();
  const double at = 0;
  const std::string unit = eng::ads::kAndroidTestIdentifiers.interstitial;
  // The order matters: the used ad is destroyed before its replacement is created under the same
  // unit. The lists are compared whole and before another frame runs, so an extra, missing or
  // delayed call fails.
  std::vector<std::string> want = {"primary interstitial_is_loaded " + unit, "primary interstitial_show " + unit,
                                   "primary interstitial_destroy " + unit, "primary interstitial_create " + unit,
                                   "primary interstitial_load " + unit};
  EXPECT_EQ(adtest::ad_calls(*g, at), want);
  // The replacement was requested at 1.0 s and takes half a second to load, so 1.6 s lies just
  // past its arrival.
  g->run_until(1.6);
  EXPECT_TRUE(AdsCallerManager::Instance()->has_interstitial());
  // The new one is loaded and shows at the next moment.
  g->clear_events();
  AdsCallerManager::Instance()->LoadAdCall();
  EXPECT_TRUE(called(*g, "primary interstitial_show"));
}

TEST(Managers, ASecondManagerInALoadedSceneRemovesItself) {
  auto g = adtest::start(kOn);
  g->run_until(1.0);
  AdsCallerManager* first = AdsCallerManager::Instance();
  ASSERT_TRUE(first);
  g->load(2);  // holds a manager of its own
  g->run_until(2.0);
  EXPECT_EQ(AdsCallerManager::Instance(), first);
  int managers = 0;
  // An object removed from the scene may still be listed, hence the test for destroyed.
  for (auto& o : g->scene().objects())
    if (o->get_component<AdsCallerManager>() && !o->destroyed()) ++managers;
  EXPECT_EQ(managers, 1);
  auto calls = adtest::ad_calls(*g);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "primary initialize " + std::string(eng::ads::kAndroidTestIdentifiers.app)), 1)
      << "the primary network is set up once";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "second initialize hoprush-android-game"), 2)
      << "the newcomer starts the second network before it goes";
  // Each manager writes a 0 to "RewardWacthed" as it starts, the short-lived second one included,
  // so loading a scene that has its own manager also resets the saved outcome.
  int zeros = 0;
  for (auto& e : g->events_of("pref"))
    if (e["key"] == "RewardWacthed" && e["value"] == 0) ++zeros;
  EXPECT_EQ(zeros, 2);
}

TEST(Managers, InstanceFindsAManagerNoneRecorded) {
  auto g = adtest::start(kOn);
  g->run_until(0.1);
  AdsCallerManager* live = AdsCallerManager::Instance();
  // Clears only the static record; the manager's object stays in the scene. Instance must then
  // find that object by searching and must not make another one.
  AdsCallerManager::instance = {};
  EXPECT_EQ(AdsCallerManager::Instance(g->scene()), live);
  // The manager found must still be marked to survive scene loads, or the next load would take it
  // away.
  EXPECT_TRUE(live->object().keep_across_loads());
}

// ---------------------------------------------------------------- identifiers

struct IdCase {
  const char* name;
  const char* platform;
  bool test_ad;
  const char* app;  // the primary app id in use
  const char* rewarded;
  const char* second_init;  // the second network's start, "" for none
};

// Starts a new game for each platform and switch setting from a scene whose identifiers all
// differ. The switch replaces the primary network's identifiers with the test ones, but the second
// network keeps the scene's own and only changes its test_mode.
TEST(Identifiers, ThePlatformAndTheTestSwitchChooseThem) {
  test::FixtureAssets a;
  for (const IdCase& c : {
           IdCase{"android test", "android", true, eng::ads::kAndroidTestIdentifiers.app,
                  eng::ads::kAndroidTestIdentifiers.rewarded_video, "second initialize A-game test_mode 1"},
           IdCase{"ios test", "ios", true, eng::ads::kIosTestIdentifiers.app, eng::ads::kIosTestIdentifiers.rewarded_video,
                  "second initialize I-game test_mode 1"},
           IdCase{"android own", "android", false, "11~21", "11/24", "second initialize A-game test_mode 0"},
           IdCase{"ios own", "ios", false, "12~21", "12/24", "second initialize I-game test_mode 0"},
           IdCase{"other", "other", true, "", "", ""},
       }) {
    // The same scene file is rewritten for each case. The values tell their origin: 11 stands in
    // the Android fields and 12 in the iOS ones, so "12/24" can only be the iOS rewarded
    // identifier.
    a.write("scenes/00-ads.json", std::string(R"({"objects":[{"name":"Ads","components":[{"type":"AdsCallerManager",
      "test_Ad":)") + (c.test_ad ? "true" : "false") + R"(,
      "Android_PrimoAppId":"11~21","Android_PrimoBannerAdId":"11/22","Android_PrimoIntestritialAdId":"11/23",
      "Android_RewardedPrimoAdID":"11/24","Android_SecundoAdId":"A-game",
      "ios_PrimoAppId":"12~21","ios_PrimoBannerAdId":"12/22","ios_PrimoIntestritialAdId":"12/23",
      "ios_RewardedPrimoAdID":"12/24","ios_SecundoAdId":"I-game"}]}]})");
    app::CommonOptions o = test::TestGame::online("finish", c.platform);
    o.assets_dir = a.root();
    test::TestGame g(o);
    g.load(0);
    g.run_until(0.1);
    auto* ads = AdsCallerManager::Instance();
    ASSERT_TRUE(ads) << c.name;
    EXPECT_EQ(ads->primo_app_id(), c.app) << c.name;
    EXPECT_EQ(ads->primo_rewarded_id(), c.rewarded) << c.name;
    // Stays empty when the second network is never started, which is just what the "other"
    // platform expects.
    std::string init;
    for (auto& e : g.events_of("ad"))
      if (e["network"] == "second" && e["op"] == "initialize")
        init = "second initialize " + e["id"].get<std::string>() + " test_mode " + (e["test_mode"] ? "1" : "0");
    EXPECT_EQ(init, c.second_init) << c.name;
    // The primary network starts in any case, with the app id chosen (empty elsewhere).
    EXPECT_TRUE(called(g, "primary initialize")) << c.name;
    // For the "other" platform the identifier is empty, so the text looked for ends in the space;
    // called compares prefixes, and the load is still found.
    EXPECT_TRUE(called(g, std::string("primary rewarded_load ") + c.rewarded)) << c.name;
  }
}

// The scene gives the Button no handler, so a click can reach the video only if the manager has
// hooked itself to the button on its own object.
TEST(Managers, AButtonOnTheManagersObjectAsksForARewardedVideo) {
  test::FixtureAssets a;
  a.write("scenes/00-ads.json", R"({"objects":[{"name":"Ads","components":[
    {"type":"AdsCallerManager","Android_SecundoAdId":"A-game"},{"type":"Button"}]}]})");
  app::CommonOptions o = test::TestGame::online("finish");
  o.assets_dir = a.root();
  test::TestGame g(o);
  g.load(0);
  // The rewarded video needs its half second of loading before a click can show it.
  g.run_until(1.0);
  auto* button = g.find("Ads")->get_component<eng::Button>();
  ASSERT_TRUE(button);
  g.clear_events();
  button->click();
  EXPECT_TRUE(called(g, "primary rewarded_show"));
}

// ---------------------------------------------------------------- banners

TEST(Banners, LoadedOnceShownAgainHiddenAndOffWithTheAds) {
  // Follows one banner through request, load, hide and second request, then sets the purchase in
  // the running game to see that the very next calls obey it.
  auto g = adtest::start(kOn);
  g->run_until(0.1);
  auto* ads = AdsCallerManager::Instance();
  const std::string unit = eng::ads::kAndroidTestIdentifiers.banner;
  ads->RequestBanner();
  EXPECT_TRUE(called(*g, "primary banner_create " + unit));
  g->run_until(0.7);
  EXPECT_TRUE(ads->banner_loaded());
  ASSERT_EQ(g->engine().ad_simulation().banners().size(), 1u);
  ads->HideBanner();
  EXPECT_TRUE(g->engine().ad_simulation().banners().empty());
  g->clear_events();
  ads->RequestBanner();  // loaded: shown again, not built again
  EXPECT_EQ(adtest::ad_calls(*g), std::vector<std::string>{"primary banner_show " + unit});
  EXPECT_EQ(g->engine().ad_simulation().banners().size(), 1u);

  // Ads off: neither request nor hide does anything; the second network's banner still shows.
  g->prefs().set_int("NoAdsPurchase", 1);
  g->clear_events();
  // With ads off the hide is ignored as well, so the primary banner that is already up stays up.
  // That is why two banners are counted at the end.
  ads->HideBanner();
  ads->RequestBanner();
  EXPECT_TRUE(adtest::ad_calls(*g).empty());
  ads->Show_SecundoBannerAd();
  EXPECT_EQ(adtest::ad_calls(*g), std::vector<std::string>{"second banner_show banner"});
  EXPECT_EQ(adtest::log_lines(*g), std::vector<std::string>{"Secundo Banner"});
  g->run_until(1.0);
  EXPECT_EQ(g->engine().ad_simulation().banners().size(), 2u) << "the primary banner and the second network's";
}

// After a failed load the manager still holds the banner object. The next request must therefore
// destroy it before creating another, where a loaded banner would simply be shown again.
TEST(Banners, AFailedBannerIsBuiltAnewAtTheNextRequest) {
  auto g = adtest::start(kNoFill);
  g->run_until(0.1);
  auto* ads = AdsCallerManager::Instance();
  ads->RequestBanner();
  g->run_until(0.7);
  EXPECT_FALSE(ads->banner_loaded());
  g->clear_events();
  ads->RequestBanner();
  const std::string unit = eng::ads::kAndroidTestIdentifiers.banner;
  EXPECT_EQ(adtest::ad_calls(*g), (std::vector<std::string>{"primary banner_destroy " + unit,
                                                                "primary banner_create " + unit,
                                                                "primary banner_load " + unit}));
}

// ---------------------------------------------------------------- the events' log lines

TEST(Events, EachPrimaryNetworkEventWritesItsLine) {
  // Gathers the lines of two games, because no single one can give them all: the first has ads
  // that load, open and close, the second only has loads that fail.
  std::vector<std::string> lines;
  {
    auto g = adtest::start(kOn);
    auto& sim = g->engine().ad_simulation();
    g->run_until(0.1);
    auto* ads = AdsCallerManager::Instance();
    ads->RequestBanner();
    g->run_until(1.0);
    // The banner was requested at 0.1 s and is up by now, so the tap can bring its opened, closed
    // and left-application events.
    sim.tap_banner();
    ads->LoadAdCall();
    g->run_until(1.5);
    // The interstitial shown at 1.0 s lasts 3 s, so at 1.5 s the tap hits it. By 5.0 s it has
    // closed and the rewarded video can follow.
    sim.tap_on_screen();
    g->run_until(5.0);
    ads->RewardedAdShowMultiple();
    g->run_until(6.0);
    // The video runs from 5.0 s to about 10 s: the tap at 6.0 s falls inside it, and running on to
    // 11.0 s takes in its reward and its closing.
    sim.tap_on_screen();
    g->run_until(11.0);
    lines = adtest::log_lines(*g);
  }
  {
    auto g = adtest::start(kNoFill);
    AdsCallerManager::Instance();
    g->run_until(0.1);
    AdsCallerManager::Instance()->RequestBanner();
    g->run_until(1.0);
    auto more = adtest::log_lines(*g);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  // Asks only that each line appears somewhere, not in which order or how often. The three "No
  // fill" lines come from the second game.
  for (const char* want : {
           "Internet Available",
           "HandleAdLoaded event received",
           "HandleFailedToReceiveAd event received with message: No fill",
           "HandleAdOpened event received",
           "HandleAdClosed event received",
           "HandleAdLeftApplication event received",
           "HandleInterstitialLoaded event received",
           "HandleInterstitialFailedToLoad event received with message: No fill",
           "HandleInterstitialOpened event received",
           "HandleInterstitialClosed event received",
           "HandleInterstitialLeftApplication event received",
           "HandleRewardBasedVideoLoaded event received",
           "HandleRewardBasedVideoFailedToLoad event received with message: No fill",
           "HandleRewardBasedVideoOpened event received",
           "HandleRewardBasedVideoStarted event received",
           "HandleRewardBasedVideoRewarded event received for 1 Reward",
           "HandleRewardBasedVideoClosed event received",
           "HandleRewardBasedVideoLeftApplication event received",
       })
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
}

}  // namespace
