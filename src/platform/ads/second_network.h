// The second ad network, as the game reaches it: a supported test, initialise with a game
// identifier and a test-mode flag, readiness and content of a placement, show with a finish
// callback, the classic interface's own initialise, and its banner. A real adapter would
// implement this header in a file of its own. Callbacks run on the main loop, at the frame's
// outside-events point (engine.h).
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace eng::ads {

enum class ShowResult { Failed, Skipped, Finished };
const char* show_result_name(ShowResult r);

struct ShowOptions {
  std::function<void(ShowResult)> resultCallback;  // may be empty
};

// What the network holds for one placement.
class PlacementContent {
 public:
  virtual ~PlacementContent() = default;
  // True when this is an ad that can be put on screen now.
  virtual bool IsShowableAd() const = 0;
  // Shows the ad; `options.resultCallback` hears how it ended.
  virtual void Show(const ShowOptions& options = {}) = 0;
};

class SecondAdNetwork {
 public:
  virtual ~SecondAdNetwork() = default;
  virtual bool IsSupported() const = 0;
  virtual void Initialize(const std::string& game_id, bool test_mode) = 0;
  virtual bool IsReady(const std::string& placement_id) const = 0;
  // Null when the network holds nothing for the placement.
  virtual std::shared_ptr<PlacementContent> GetPlacementContent(const std::string& placement_id) = 0;
  // The classic interface's entry point (a second way to initialise).
  virtual void ClassicInitialize(const std::string& game_id, bool test_mode) = 0;
  virtual void ShowBanner(const std::string& placement_id) = 0;
};

}  // namespace eng::ads
