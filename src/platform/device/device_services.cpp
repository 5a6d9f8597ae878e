/*
 * Maps a platform's text name to its enum value by exact, case-sensitive match: "Android" gives
 * nullopt.
 */
#include "platform/device/device_services.h"

namespace eng {

std::optional<RuntimePlatform> parse_runtime_platform(const std::string& t) {
  if (t == "android") return RuntimePlatform::Android;
  if (t == "ios") return RuntimePlatform::IPhonePlayer;
  if (t == "other") return RuntimePlatform::Other;
  return std::nullopt;
}

}  // namespace eng
