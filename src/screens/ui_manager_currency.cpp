// The hub's currency labels, the level rewards, their doubling and the video offers.
#include <climits>

#include "ads/ads_caller_manager.h"
#include "core/keys.h"
#include "core/scene_map.h"
#include "platform/scene/engine.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"

// Keeps the saved coin and diamond balances and the labels that show them. Rewards go through
// add_to_balance into the preference store, and Update_ON then reads the store back into the
// labels, so it has to run after a write. The video buttons just mark which reward is wanted and
// ask for an ad.
void UIManager::add_to_balance(const char* key, int amount) {
  auto& prefs = engine().prefs();
  prefs.set_int(key, saturating_add(prefs.get_int(key, 0), amount));
}

// The level's own labels show lives and coinsReward, the amounts that Update_Diamond and
// Update_Cash pay out. The menu and shop scenes skip them but still refresh the balances.
void UIManager::Update_ON() {
  auto& prefs = engine().prefs();
  int cash = prefs.get_int(keys::Cash, keys::fallback::Cash);
  int here = engine().active_build_index();
  if (here != scene_map::kMenu && here != scene_map::kShop) {
    if (levelDiamond) levelDiamond->set_text(std::to_string(lives));
    if (levelCasht) levelCasht->set_text(std::to_string(coinsReward));
  }
  for (auto& t : totalCashTxt)
    if (t) t->set_text(std::to_string(cash));
  int diamonds = prefs.get_int(keys::QuillbarDiamond, keys::fallback::QuillbarDiamond);
  for (auto& t : diamondsTxts)
    if (t) t->set_text(std::to_string(diamonds));
}

void UIManager::Update_Cash() { add_to_balance(keys::Cash, coinsReward); }

void UIManager::Update_Diamond() {
  add_to_balance(keys::QuillbarDiamond, lives);
  Update_ON();
}

namespace {
// The flag is marked before the ad is requested, so the wanted reward is already known when the ad
// runs. Without an ads manager the button does nothing.
void ask_video(UIManager& ui, bool AdsCallerManager::*flag) {
  if (auto* ads = AdsCallerManager::Instance(ui.scene())) {
    ads->set_pending(flag);
    ads->RewardedAdShowMultiple();
  }
}
}  // namespace

void UIManager::Get_Reward_OnVideo() { ask_video(*this, &AdsCallerManager::getFreeEnergy); }
void UIManager::Get_Reward_Coins_And_Crystals_OnVideo() { ask_video(*this, &AdsCallerManager::getCoins); }
void UIManager::Double_CashBtn() { ask_video(*this, &AdsCallerManager::doubleCash); }
void UIManager::Double_DiamondBtn() { ask_video(*this, &AdsCallerManager::doubleDiamons); }
void UIManager::watchVideoForSpinnerBtn() { ask_video(*this, &AdsCallerManager::getLife); }

void UIManager::Double_Diamond() {
  Update_Diamond();
  lives = saturating_add(lives, lives);
  Update_ON();
  Disable_Rewards();
}

// Pays the reward once more before doubling the field. With coinsReward 10, Level_Completed has
// added 10, this adds another 10, and the label then reads 20, the total earned. Doubling first
// would pay 30 in all.
void UIManager::Double_Cash() {
  Update_Cash();
  coinsReward = saturating_add(coinsReward, coinsReward);
  Update_ON();
  Disable_Rewards();
}

void UIManager::Disable_Rewards() {
  for (size_t i = 0; i < 2 && i < CompletedRewards.size(); ++i)
    if (CompletedRewards[i]) CompletedRewards[i]->set_active(false);
}

void UIManager::Reward() {
  if (auto* m = PlayerMover::Instance()) m->Get_Life();
  Show_Only_Menu("GameOnScreen");
  Play_BackGround();
}

void UIManager::Reward_OnVideo(int cash, int crystals) {
  add_to_balance(keys::Cash, cash);
  add_to_balance(keys::QuillbarDiamond, crystals);
  Update_ON();
  Hide_GetCrystal();
}
