// The ad manager: survives scene loads; holds the pending reward of the next rewarded video
// and pays it when a video has been watched.
#pragma once
#include "core/game_wide.h"
#include "platform/object/reflection.h"

class AdsCallerManager : public eng::Component {
 public:
  GAME_WIDE(eng::Ref<AdsCallerManager>, instance, {});
  static AdsCallerManager* Instance() { return instance.get(); }

  // The pending reward of the next rewarded video (each offer sets one, clears the others).
  bool getFreeEnergy = false;
  bool getCoins = false;
  bool getLife = false;
  bool doubleCash = false;
  bool doubleDiamons = false;

  void on_created() override;

  // Pays the reward of the first flag set, in a fixed order; nothing when none is set.
  void Reward_Player();
  // Puts a rewarded video on screen when one is available (the ad networks come later).
  void RewardedAdShowMultiple();
  // Interstitial moments (the ad networks come later).
  void LoadAdCall() {}
  void PauseAdCall() {}
  void LevelCompleteAdCall() {}
  void LevelFailedAdCall() {}

  // Sets `which` and clears the four others.
  void set_pending(bool AdsCallerManager::*which);
};

void register_ads_caller_manager(eng::Registry& r);
