// Shared by the ad tests: a level with its ad manager on a device online or offline, and the
// `ad` and `log` events of its trace.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ads/ads_caller_manager.h"
#include "core/keys.h"
#include "support/test_game.h"

namespace adtest {

struct Device {
  bool online = true;
  const char* ads = "finish";
  int no_ads = 0;  // the saved "NoAdsPurchase"
  const char* platform = "android";
};

inline std::unique_ptr<test::TestGame> start(const Device& d, int scene = 1) {
  app::CommonOptions o = test::TestGame::online(d.ads, d.platform);
  o.force_online = d.online;
  o.offline = !d.online;
  auto g = std::make_unique<test::TestGame>(o);
  g->prefs().set_int(keys::FirstTime, 1);
  if (d.no_ads) g->prefs().set_int("NoAdsPurchase", d.no_ads);
  g->load(scene);
  return g;
}

// The `ad` events from unscaled time `from` on, as "network op id-or-placement".
inline std::vector<std::string> ad_calls(const test::TestGame& g, double from = 0) {
  std::vector<std::string> out;
  for (auto& e : g.events())
    if (e["ev"] == "ad" && e["t"].get<double>() >= from - 1e-9) {
      std::string s = e["network"].get<std::string>() + " " + e["op"].get<std::string>();
      if (e.contains("id")) s += " " + e["id"].get<std::string>();
      if (e.contains("placement")) s += " " + e["placement"].get<std::string>();
      out.push_back(s);
    }
  return out;
}

inline bool called(const test::TestGame& g, const std::string& what, double from = 0) {
  for (auto& s : ad_calls(g, from))
    if (s.rfind(what, 0) == 0) return true;
  return false;
}

// What the moments showed since `from`: "interstitial", "video", or "" for nothing.
inline std::string shown_since(const test::TestGame& g, double from) {
  for (auto& s : ad_calls(g, from)) {
    if (s.rfind("primary interstitial_show", 0) == 0) return "interstitial";
    if (s == "second show video") return "video";
  }
  return "";
}

// The game's own log lines (texts) since `from`.
inline std::vector<std::string> log_lines(const test::TestGame& g, double from = 0) {
  std::vector<std::string> out;
  for (auto& e : g.events())
    if (e["ev"] == "log" && e["t"].get<double>() >= from - 1e-9) out.push_back(e["text"].get<std::string>());
  return out;
}

inline int saved(test::TestGame& g, const char* key, int fallback = -99) { return g.prefs().get_int(key, fallback); }

}  // namespace adtest
