#include "ads/ads_caller_manager.h"

#include "platform/scene/engine.h"
#include "screens/ui_manager.h"
#include "spinner/spinner.h"

void AdsCallerManager::on_created() {
  // One manager for the whole run: a later copy (the next scene's) gives way to the first.
  if (instance && instance.get() != this) {
    scene().destroy(&object());
    return;
  }
  instance = self_ref(this);
  object().set_keep_across_loads(true);
}

void AdsCallerManager::set_pending(bool AdsCallerManager::*which) {
  getFreeEnergy = getCoins = getLife = doubleCash = doubleDiamons = false;
  this->*which = true;
}

void AdsCallerManager::Reward_Player() {
  UIManager* ui = UIManager::Instance();
  if (getFreeEnergy) {
    if (ui) ui->Reward();
  } else if (getCoins) {
    if (ui) ui->Reward_OnVideo(20, 10);
  } else if (doubleCash) {
    if (ui) ui->Double_Cash();
  } else if (doubleDiamons) {
    if (ui) ui->Double_Diamond();
  } else if (getLife) {
    if (Spinner* s = Spinner::Instance()) s->Video_Watched();
  }
}

void AdsCallerManager::RewardedAdShowMultiple() {
  engine().log().info("rewarded video asked for; no ad network is connected yet");
}

void register_ads_caller_manager(eng::Registry& r) {
  r.add<AdsCallerManager>("AdsCallerManager")
      .field("getFreeEnergy", &AdsCallerManager::getFreeEnergy)
      .field("getCoins", &AdsCallerManager::getCoins)
      .field("getLife", &AdsCallerManager::getLife)
      .field("doubleCash", &AdsCallerManager::doubleCash)
      .field("doubleDiamons", &AdsCallerManager::doubleDiamons)
      .op("Reward_Player", &AdsCallerManager::Reward_Player)
      .op("RewardedAdShowMultiple", &AdsCallerManager::RewardedAdShowMultiple)
      .op("LoadAdCall", &AdsCallerManager::LoadAdCall)
      .op("PauseAdCall", &AdsCallerManager::PauseAdCall)
      .op("LevelCompleteAdCall", &AdsCallerManager::LevelCompleteAdCall)
      .op("LevelFailedAdCall", &AdsCallerManager::LevelFailedAdCall);
}
