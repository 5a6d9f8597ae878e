#include "platform/device/network.h"

#include <fstream>
#include <sstream>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace eng {

#ifdef __EMSCRIPTEN__
namespace {
// In a browser the page knows: navigator.onLine, asked at every call (the page also follows
// its online and offline events in Module.hoprushOnline, the answer where the browser has no
// navigator.onLine); under node there is no page: -1, and the machine's routes answer.
EM_JS(int, page_online, (), {
  if (typeof window === 'object' && typeof navigator === 'object' && typeof navigator.onLine === 'boolean')
    return navigator.onLine ? 1 : 0;
  if (typeof Module.hoprushOnline === 'boolean') return Module.hoprushOnline ? 1 : 0;
  return -1;
});
}  // namespace
#endif

bool has_network_route() {
#ifdef __EMSCRIPTEN__
  if (int page = page_online(); page >= 0) return page == 1;
#endif
  std::ifstream in("/proc/net/route");
  std::string line;
  if (!std::getline(in, line)) return false;  // header
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string iface, dest, gateway, flags_hex;
    if (!(ls >> iface >> dest >> gateway >> flags_hex)) continue;
    unsigned flags = 0;
    try {
      flags = static_cast<unsigned>(std::stoul(flags_hex, nullptr, 16));
    } catch (...) {
      continue;
    }
    const unsigned kRouteUp = 0x1;
    if (iface != "lo" && (flags & kRouteUp)) return true;
  }
  // IPv6-only machines.
  std::ifstream in6("/proc/net/ipv6_route");
  while (std::getline(in6, line)) {
    std::istringstream ls(line);
    std::string f[10];
    for (auto& x : f) ls >> x;
    if (!f[9].empty() && f[9] != "lo") return true;
  }
  return false;
}

// Forced offline wins when both flags are set.
bool Network::reachable() const { return !offline_ && (online_ || has_network_route()); }

}  // namespace eng
