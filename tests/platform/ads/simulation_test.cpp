// The simulated ad networks on their own: loads that take their delay or fail with a message,
// events raised only when delivered, shown ads ending as the outcome says, destroyed ads that
// report nothing more, and the second network's placements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ads/simulated_networks.h"
#include "platform/device/network.h"
#include "platform/log/trace.h"
#include "platform/time/time.h"

namespace {

using eng::ads::AdOutcome;
using eng::ads::ShowResult;

// A simulation driven by hand: tests ask for ads between calls to run_to, listeners record through
// hear, and the tests compare the recorded texts. The member order matters, since sim is built
// from net and trace and its callback writes to lines, so all three must be declared before it.
struct Sim {
  eng::Time time;
  eng::Trace trace{time};
  eng::Network net;
  std::vector<std::string> heard;  // "time event"
  std::vector<std::string> lines;  // the networks' diagnostics
  eng::ads::AdSimulation sim;
  double t = 0;

  explicit Sim(AdOutcome o, bool online = true)
      : net(!online, online), sim(config(o), net, trace, [this](std::string_view n, std::string_view l) {
          // The callback holds this, so a Sim must stay where it was built; a copy or move would
          // leave it writing to the old object's lines.
          lines.push_back(std::string(n) + ": " + std::string(l));
        }) {}
  // Static, so the constructor's initialiser list can call it before sim exists. Only the outcome
  // is set; delays and lengths keep their defaults, which the expected times in the tests depend
  // on.
  static eng::ads::SimulationConfig config(AdOutcome o) {
    eng::ads::SimulationConfig c;
    c.outcome = o;
    return c;
  }
  void hear(const std::string& what) { heard.push_back(fmt(t) + " " + what); }
  // Two decimals make frame times comparable as text: frame 30 reads 0.50 and frame 61, at 1.0167
  // s, reads 1.02.
  static std::string fmt(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", s);
    return b;
  }
  // Frames of 1/60 s up to `until`, delivering at each (what a call between frames asks for
  // at once is heard at the next frame).
  void run_to(double until) {
    // The margin absorbs the rounding of repeated additions, which could otherwise add a frame. A
    // time between frames is overshot: run_to(0.48) stops at frame 29, 0.4833 s.
    while (t < until - 1e-9) {
      t += 1.0 / 60.0;
      // The clock moves before the delivery, so whatever listeners ask for in response is timed
      // from this frame.
      sim.set_now(t);
      sim.deliver(t);
    }
  }
};

struct LoadCase {
  const char* name;
  AdOutcome outcome;
  bool online;
  const char* heard;  // what every ad hears, half a second after its load
};

// Three kinds of ad are asked to load at time 0 and must all answer on frame 30, whether the
// answer is success or failure.
TEST(AdSimulation, LoadsTakeTheirDelayAndFailWithAMessageOfflineOrWithoutFill) {
  for (const LoadCase& c : {LoadCase{"online", AdOutcome::Finish, true, "loaded"},
                            LoadCase{"no fill", AdOutcome::None, true, "failed: No fill"},
                            LoadCase{"offline", AdOutcome::Finish, false, "failed: Network Error"}}) {
    Sim s(c.outcome, c.online);
    auto& p = s.sim.primary();
    auto banner = p.CreateBanner("1/2", eng::ads::AdSize::SmartBanner, eng::ads::AdPosition::Top);
    auto inter = p.CreateInterstitial("1/3");
    auto& video = p.RewardedVideo();
    for (auto* ev : {&banner->OnAdLoaded, &inter->OnAdLoaded, &video.OnAdLoaded})
      ev->add([&s] { s.hear("loaded"); });
    for (auto* ev : {&banner->OnAdFailedToLoad, &inter->OnAdFailedToLoad, &video.OnAdFailedToLoad})
      ev->add([&s](const std::string& m) { s.hear("failed: " + m); });
    banner->LoadAd({});
    inter->LoadAd({});
    video.LoadAd({}, "1/4");
    // Time alone raises nothing: only the frame's delivery does.
    s.sim.set_now(2.0);
    EXPECT_TRUE(s.heard.empty()) << c.name;
    // The clock goes back to 0 to match t, which set_now on the simulation did not change, so
    // run_to starts from the first frame.
    s.sim.set_now(0);
    s.run_to(0.48);
    EXPECT_TRUE(s.heard.empty()) << c.name;
    s.run_to(0.51);
    ASSERT_EQ(s.heard.size(), 3u) << c.name;
    for (auto& h : s.heard) EXPECT_EQ(h, std::string("0.50 ") + c.heard) << c.name;
    EXPECT_EQ(inter->IsLoaded(), c.outcome == AdOutcome::Finish && c.online) << c.name;
    EXPECT_EQ(video.IsLoaded(), c.outcome == AdOutcome::Finish && c.online) << c.name;
    // A loaded banner is listed without any call to show it, unlike the other two kinds, which
    // only become ready; a failed load lists none.
    EXPECT_EQ(s.sim.banners().size(), c.outcome == AdOutcome::Finish && c.online ? 1u : 0u) << c.name;
  }
}

struct ShowCase {
  const char* name;
  AdOutcome outcome;
  double close_at;         // the player closes the ad then (0: never)
  const char* primary;     // what the primary network's rewarded video reports
  const char* second;      // the second network's finish callback
  bool on_screen_at_half;  // is the ad on screen half a second after the show
};

TEST(AdSimulation, AShownVideoEndsAsTheOutcomeSays) {
  // Shows start at 1.00 s, so the first events come a frame later, at 1.02. A full video ends 5 s
  // after the show and a skipped one after 1 s. Closing by hand at 3.00 loses the reward under
  // Player but still gives it under Finish.
  for (const ShowCase& c : {
           ShowCase{"finish", AdOutcome::Finish, 0, "1.02 opening|1.02 started|6.00 rewarded 1 Reward|6.00 closed",
                    "6.00 Finished", true},
           ShowCase{"skip", AdOutcome::Skip, 0, "1.02 opening|1.02 started|2.00 closed", "2.00 Skipped", true},
           ShowCase{"fail", AdOutcome::Fail, 0, "1.02 opening|1.02 closed", "1.02 Failed", false},
           ShowCase{"player waits", AdOutcome::Player, 0,
                    "1.02 opening|1.02 started|6.00 rewarded 1 Reward|6.00 closed", "6.00 Finished", true},
           ShowCase{"player closes early", AdOutcome::Player, 3.0, "1.02 opening|1.02 started|3.00 closed",
                    "3.00 Skipped", true},
           ShowCase{"closed by hand under finish", AdOutcome::Finish, 3.0,
                    "1.02 opening|1.02 started|3.00 rewarded 1 Reward|3.00 closed", "3.00 Finished", true},
       }) {
    // Each case runs once per network in a new Sim. The primary video's listeners are attached
    // both times, so the second network's run also proves that its show raises none of them.
    for (bool primary : {true, false}) {
      Sim s(c.outcome);
      auto& video = s.sim.primary().RewardedVideo();
      auto& second = s.sim.second();
      second.Initialize("game", true);
      video.OnAdOpening.add([&s] { s.hear("opening"); });
      video.OnAdStarted.add([&s] { s.hear("started"); });
      video.OnAdRewarded.add([&s](eng::ads::RewardBasedVideoAd*, const eng::ads::Reward& r) {
        // The cast drops the decimals, so the text reads 1 Reward.
        s.hear("rewarded " + std::to_string(static_cast<int>(r.amount)) + " " + r.type);
      });
      video.OnAdClosed.add([&s] { s.hear("closed"); });
      video.LoadAd({}, "1/4");
      s.run_to(1.0);
      ASSERT_TRUE(video.IsLoaded());
      ASSERT_TRUE(second.IsReady("rewardedVideo"));
      if (primary) {
        video.Show();
        EXPECT_FALSE(video.IsLoaded()) << "a video is shown once";
      } else {
        auto content = second.GetPlacementContent("rewardedVideo");
        ASSERT_TRUE(content && content->IsShowableAd());
        content->Show({[&s](ShowResult r) { s.hear(eng::ads::show_result_name(r)); }});
        EXPECT_FALSE(second.IsReady("rewardedVideo"));
      }
      // Half a second in, only the failed show has left the screen; the skipped one stays until
      // 2.00.
      s.run_to(1.5);
      EXPECT_EQ(s.sim.on_screen() != nullptr, c.on_screen_at_half) << c.name;
      if (c.close_at > 0) {
        // Stops one frame early because a close is heard at the next delivery: closing at frame
        // 179 is reported at frame 180, which is 3.00.
        s.run_to(c.close_at - 1.0 / 60.0);
        s.sim.close_on_screen();
      }
      // Past the latest expected ending, 6.00, so an extra or repeated event would show up in the
      // text.
      s.run_to(8);
      EXPECT_EQ(s.sim.on_screen(), nullptr) << c.name;
      std::string got;
      for (auto& h : s.heard) got += (got.empty() ? "" : "|") + h;
      EXPECT_EQ(got, primary ? c.primary : c.second) << c.name << (primary ? " (primary)" : " (second)");
    }
  }
}

TEST(AdSimulation, ADestroyedAdReportsNothingMoreButAShowUnderWayEnds) {
  Sim s(AdOutcome::Finish);
  auto& p = s.sim.primary();
  auto early = p.CreateInterstitial("1/3");
  early->OnAdLoaded.add([&s] { s.hear("early loaded"); });
  early->LoadAd({});
  // Destroyed before its half second is up, so the pending load must never reach the listener.
  early->Destroy();
  auto shown = p.CreateInterstitial("1/3");
  shown->OnAdLoaded.add([&s] { s.hear("loaded"); });
  shown->OnAdOpening.add([&s] { s.hear("opening"); });
  shown->OnAdClosed.add([&s] { s.hear("closed"); });
  shown->LoadAd({});
  s.run_to(1.0);
  shown->Show();
  // Destroy follows Show before any frame has run, so even the opening event is still to come. The
  // listeners capture s and not the ad, which lets them run after the reset below.
  shown->Destroy();
  shown.reset();  // the object is gone; the ad on screen is the network's until it closes
  ASSERT_NE(s.sim.on_screen(), nullptr);
  EXPECT_EQ(s.sim.on_screen()->kind, "interstitial");
  s.run_to(5);
  std::string got;
  for (auto& h : s.heard) got += h + "|";
  // The interstitial closes 3 s after its show at 1.00, and nothing from the early ad appears.
  EXPECT_EQ(got, "0.50 loaded|1.02 opening|4.00 closed|");
}

TEST(AdSimulation, TheSecondNetworkHoldsNothingUntilInitialisedAndReloadsAfterAShow) {
  Sim s(AdOutcome::Finish);
  auto& second = s.sim.second();
  EXPECT_EQ(second.GetPlacementContent("video"), nullptr);
  EXPECT_FALSE(second.IsReady("video"));
  second.Initialize("", true);
  s.run_to(1);
  EXPECT_EQ(second.GetPlacementContent("video"), nullptr) << "no game id, no start";
  second.Initialize("game", false);
  s.run_to(1.4);
  // Started at 1.0 s, the network is ready at 1.5. The content is fetched once, before that, and
  // the same object later turns showable, so it follows its placement's state.
  auto content = second.GetPlacementContent("video");
  ASSERT_NE(content, nullptr);
  EXPECT_FALSE(content->IsShowableAd()) << "still loading";
  s.run_to(1.6);
  EXPECT_TRUE(content->IsShowableAd());
  // An unknown placement gives null even on a started network, so null alone does not mean that
  // the network is not running.
  EXPECT_EQ(second.GetPlacementContent("nosuch"), nullptr);
  content->Show();  // no callbacks
  EXPECT_FALSE(second.IsReady("video"));
  s.run_to(6.6);  // the 5 s video ends...
  EXPECT_EQ(s.sim.on_screen(), nullptr);
  EXPECT_FALSE(second.IsReady("video"));
  s.run_to(7.2);  // ...and the next one is ready half a second later
  EXPECT_TRUE(second.IsReady("video"));
}

// Built by hand because Sim's config sets only the outcome. The network gets the same Initialize
// arguments that start it in the show test, so support is what makes the difference.
TEST(AdSimulation, TheSecondNetworkIsNotStartedWhereItIsNotSupported) {
  eng::ads::SimulationConfig c;
  c.second_supported = false;
  eng::Time time;
  eng::Trace trace{time};
  eng::Network net(false, true);
  eng::ads::AdSimulation sim(c, net, trace, nullptr);
  EXPECT_FALSE(sim.second().IsSupported());
  sim.second().Initialize("game", true);
  // One delivery at 5 s, far beyond the half-second load, so a network that had started would be
  // ready by now.
  sim.deliver(5);
  EXPECT_FALSE(sim.second().IsReady("video"));
  EXPECT_EQ(sim.second().GetPlacementContent("video"), nullptr);
}

}  // namespace
