// Network reachability: whether this machine has a route off the loopback, or forced off.
#pragma once

namespace eng {

class Network {
 public:
  explicit Network(bool forced_offline = false, bool forced_online = false)
      : offline_(forced_offline), online_(forced_online) {}
  // True when an interface other than the loopback is up and holds a route (asked anew at
  // every call); always false when forced offline, always true when forced online (tests).
  bool reachable() const;

 private:
  bool offline_;
  bool online_;
};

// Reads the routing table (/proc/net/route): is there a route through a non-loopback device?
// On a page the browser's own network state answers instead (navigator.onLine).
bool has_network_route();

}  // namespace eng
