// The shops' panel logic, shared by the dance shop and the skin colour shop.
#include "shop/shop_manager.h"

#include "core/keys.h"
#include "platform/anim/animation.h"
#include "platform/scene/engine.h"
#include "shop/model.h"

namespace {

// An empty reference is skipped, so a scene may leave a slot in the button lists unset without
// stopping the panel.
void show(const eng::ObjectRef& o, bool on) {
  if (o) o->set_active(on);
}
void show_first(const std::vector<eng::ObjectRef>& list, bool on) {
  if (!list.empty()) show(list[0], on);
}
eng::Text* label_of(const eng::ObjectRef& o) {
  return o ? o->get_component_in_children<eng::Text>(true) : nullptr;
}
// A page dot: its look and its size in x and y.
void set_dot(const eng::Ref<eng::Image>& dot, const std::string& sprite, float k) {
  if (!dot) return;
  dot->set_sprite(sprite);
  dot->object().set_local_scale({k, k, dot->object().local_scale().z});
}
// With no hub in the game context this does nothing; the purchase before it stands either way.
void refresh_balances() {
  if (GameHub* ui = game_context().hub.get()) ui->Update_ON();
}

}  // namespace

// Falls back to item 0, which Get_Unlocks marks as owned, so a player with nothing saved still has
// a usable selection.
int ShopPanel::selected() const {
  return engine().prefs().get_int(kind_.selectedKey, 0);
}

// Until this load patUnlocks is empty and item_ok refuses every index, so nothing can be viewed or
// bought before it.
void ShopPanel::on_first_frame() { reset(); }

// Rebuilds patUnlocks from the saved keys, dropping whatever was in memory. The list has at least
// one entry even when maxPatterns is 0 or less, because the write to slot 0 that follows needs it.
// With maxPatterns 5, slots 1 to 4 are read from the preferences.
void ShopPanel::Get_Unlocks() {
  patUnlocks.assign(static_cast<size_t>(std::max(maxPatterns, 1)), 0);
  patUnlocks[0] = 1;
  for (int i = 1; i < maxPatterns; ++i) patUnlocks[i] = engine().prefs().get_int(unlock_key(i), keys::fallback::Unlock);
}

// Views an item without saving anything. A refused number leaves `index` and the buttons as they
// were. With item 2 selected and patUnlocks {1, 0, 1, 0, 0}, viewing 2 shows the selected button,
// viewing 0 the select button and viewing 1 the unlock button.
void ShopPanel::Set_Index(int ind) {
  if (!item_ok(ind)) {
    engine().log().warning(object().name() + ": no item " + std::to_string(ind) + " to view");
    return;
  }
  index = ind;
  const int sel = selected();
  // The grid marks the selected item, not the viewed one, so browsing leaves the mark where it is.
  for (size_t i = 0; i < gridBtns.size(); ++i) {
    if (!gridBtns[i]) continue;
    for (eng::GameObject* c : gridBtns[i]->children())
      if (c->tag() == "Text") c->set_active(static_cast<int>(i) == sel);
  }
  // Must come before the branches below: they switch one button back on, and hiding the list
  // afterwards would take it away again.
  for (auto& b : allBtns) show(b, false);
  // Tested before the unlock state, since a selected item is normally unlocked too and would
  // otherwise be offered for selection again.
  if (index == sel) {
    show_first(selectedBtn, true);
    show_first(unlockBtns, false);
    show_first(selectBtn, false);
  } else if (patUnlocks[index] == 1) {
    show_first(selectedBtn, false);
    show_first(unlockBtns, false);
    show_first(selectBtn, true);
  } else if (patUnlocks[index] == 0) {
    show_first(selectedBtn, false);
    show_first(unlockBtns, true);
    show_first(selectBtn, false);
  }
  // Clips are numbered from 1 and items from 0, so item 0 plays "dance1". The animation may sit on
  // the preview object itself or on one of its children.
  if (kind_.dances && !playersInOrder.empty() && playersInOrder[0]) {
    eng::GameObject* preview = playersInOrder[0].get();
    preview->set_active(true);
    std::string clip = "dance" + std::to_string(index + 1);
    auto* anim = preview->get_component<eng::Animation>();
    if (!anim) anim = preview->get_component_in_children<eng::Animation>();
    if (anim) anim->play(clip);
    engine().log().info(clip);
  }
  Purchased();
}

// Rewrites the price labels and currency icons from patUnlocks; it buys nothing. With costs {0,
// 100, 200}, patUnlocks {1, 1, 0} and item 1 selected, the labels read "Unlocked", "in use" and
// "200", and only the last keeps its icon. A label beyond patUnlocks counts as locked, and one
// without a cost is left blank.
void ShopPanel::Purchased() {
  const int sel = selected();
  for (size_t i = 0; i < prices.size(); ++i) {
    const bool unlocked = i < patUnlocks.size() && patUnlocks[i] == 1;
    eng::Text* t = label_of(prices[i]);
    if (unlocked) {
      if (i < diomonds.size()) show(diomonds[i], false);
      if (t) t->set_text(static_cast<int>(i) == sel ? "in use" : "Unlocked");
    } else {
      if (t) t->set_text(i < patCosts.size() ? std::to_string(patCosts[i]) : "");
      if (i < diomonds.size()) show(diomonds[i], true);
    }
  }
}

// Saves the item last accepted by Set_Index; the argument is ignored. The save comes first because
// Set_Index reads the selection back to choose the button and labels.
void ShopPanel::Select(int) {
  engine().prefs().set_int(kind_.selectedKey, index);
  Get_Unlocks();
  Set_Index(index);
}

// Buys the viewed item and selects it at once. Price, saved unlock and saved selection all go by
// `index`.
void ShopPanel::purchase(int ballNo) {
  auto& prefs = engine().prefs();
  if (!item_ok(index) || static_cast<size_t>(index) >= patCosts.size()) return;
  const int cost = patCosts[index];
  engine().log().info(std::to_string(cost));
  const int have = prefs.get_int(kind_.purchaseKey, 0);
  // A balance equal to the price is enough: 200 held against a cost of 200 leaves 0. When short,
  // nothing is written.
  if (have < cost) {
    ShowMessage(short_message(cost));
    on_purchase_failed();
    return;
  }
  prefs.set_int(kind_.purchaseKey, have - cost);
  prefs.set_int(unlock_key(index), 1);
  if (item_ok(ballNo)) patUnlocks[ballNo] = 1;
  // Has to be saved before reset(), which views whatever selection the preferences hold.
  prefs.set_int(kind_.selectedKey, index);
  refresh_balances();
  if (!kind_.dances) engine().log().info("Purchaseddd");
  reset();  // views the bought item, now the selected one: its labels with it
}

void ShopPanel::on_purchase_failed() {
  if (!kind_.dances) engine().log().info("Not Enough diamonds");
}

// Buys a listed item by its own number, from the balance under purchaseBtnKey rather than the one
// `purchase` uses. It unlocks the item but leaves the selection and the viewed index alone.
void ShopPanel::Purchase_Btn(int btnNo) {
  auto& prefs = engine().prefs();
  if (!item_ok(btnNo) || static_cast<size_t>(btnNo) >= patCosts.size()) {
    engine().log().warning(object().name() + ": no item " + std::to_string(btnNo) + " to buy");
    return;
  }
  const int cost = patCosts[btnNo];
  const int have = prefs.get_int(kind_.purchaseBtnKey, 0);
  if (have < cost) {
    // The message quotes the price as the item's button shows it, and falls back to the plain
    // number when there is no button or label.
    eng::Text* t = static_cast<size_t>(btnNo) < unlockBtns.size() ? label_of(unlockBtns[btnNo]) : nullptr;
    ShowMessage(short_btn_message(t ? t->text : std::to_string(cost)));
    return;
  }
  prefs.set_int(kind_.purchaseBtnKey, have - cost);
  prefs.set_int(unlock_key(btnNo), 1);
  // Reloads the flags so that the next Set_Index sees the item as owned.
  Get_Unlocks();
  refresh_balances();
}

// Starts at 1 because Get_Unlocks grants item 0 without a saved key. No balance is touched.
void ShopPanel::Purchase_All() {
  for (int i = 1; i < maxPatterns; ++i) engine().prefs().set_int(unlock_key(i), 1);
  reset();
  Set_Index(selected());
}

// Saves an owned item under keys::SlectedPattern; a locked or out-of-range number goes to
// Blink_Btn instead. item_ok has to be tested first, as it guards the read of patUnlocks.
void ShopPanel::Pat_SelectionBtn_Clicked(int btnNo) {
  if (item_ok(btnNo) && patUnlocks[btnNo] == 1) {
    engine().prefs().set_int(keys::SlectedPattern, btnNo);
    return;
  }
  Blink_Btn(0, btnNo);
}

void ShopPanel::Blink_Btn(int, int) {
  if (kind_.dances) {
    show(lockBtnObj, true);
    engine().log().info("Blicked");
  }
  cancel_invoke();
}

void ShopPanel::Show_Left() {
  set_dot(leftDot, bigPoint, 1.5f);
  set_dot(rightDot, smallPoint, 0.9f);
}

void ShopPanel::Show_Right() {
  set_dot(rightDot, bigPoint, 1.5f);
  set_dot(leftDot, smallPoint, 0.9f);
}

// One call makes one flip, so the caller sets the pace. Any sprite other than lockImag2 turns into
// lockImag2.
void ShopPanel::Blink() {
  if (!lockBtn) return;
  lockBtn->set_sprite(lockBtn->sprite == lockImag2 ? lockImag1 : lockImag2);
}

// Without a pop-up object the message is dropped and no timer is set; otherwise Disable hides it
// after 1 second.
void ShopPanel::ShowMessage(const std::string& text) {
  if (!popUpMessage) return;
  popUpMessage->set_active(true);
  if (eng::Text* t = label_of(popUpMessage)) t->set_text(text);
  invoke(&ShopPanel::Disable, 1);
}

void ShopPanel::Disable() { show(popUpMessage, false); }

// --- the dance shop: purchase for cash, listed items for diamonds ---

ShopManager::ShopManager()
    : ShopPanel({keys::DancePrefix, keys::Quillbar_Selected, keys::Cash, keys::QuillbarDiamond, true}) {}

// The currency named here must match purchaseKey in the constructor, and the one in
// short_btn_message must match purchaseBtnKey.
std::string ShopManager::short_message(int cost) const { return "Sorry you need " + std::to_string(cost) + " Cash!!"; }
std::string ShopManager::short_btn_message(const std::string& label) const {
  return "Sorry you need " + label + " Crystals!!!";
}

// --- the skin colour shop: purchase for diamonds, listed items for cash ---

ShopManager2::ShopManager2()
    : ShopPanel({keys::SkinPrefix, keys::QuillbarTexture_Selected, keys::QuillbarDiamond, keys::Cash, false}) {}

std::string ShopManager2::short_message(int cost) const {
  return "Sorry you need " + std::to_string(cost) + " crystals!!";
}
std::string ShopManager2::short_btn_message(const std::string& label) const {
  return "Sorry you need " + label + " Cash!!";
}

void ShopManager2::Change_Color(int ind) {
  if (auto* m = scene().find_component<Model>()) m->ColorChanged(ind);
}

namespace {

// Registers what both twins share and hands the builder back, so that each can chain its own
// operations onto it.
template <class S>
eng::TypeBuilder<S> describe_panel(eng::TypeBuilder<S> b) {
  b.field("prices", &S::prices)
      .field("diomonds", &S::diomonds)
      .field("allBtns", &S::allBtns)
      .field("playersInOrder", &S::playersInOrder)
      .field("gridBtns", &S::gridBtns)
      .field("lockBtnObj", &S::lockBtnObj)
      .field("unlockBtns", &S::unlockBtns)
      .field("selectBtn", &S::selectBtn)
      .field("selectedBtn", &S::selectedBtn)
      .field("lockBtn", &S::lockBtn)
      .field("lockImag1", &S::lockImag1).sprites()
      .field("lockImag2", &S::lockImag2).sprites()
      .field("popUpMessage", &S::popUpMessage)
      .field("maxPatterns", &S::maxPatterns)
      .field("leftDot", &S::leftDot)
      .field("rightDot", &S::rightDot)
      .field("bigPoint", &S::bigPoint).sprites()
      .field("smallPoint", &S::smallPoint).sprites()
      .field("patCosts", &S::patCosts)
      .check([](S& s, const eng::TypeInfo::Report& report) {
        if (s.maxPatterns < 1) report("maxPatterns", "needs at least 1 item, has " + std::to_string(s.maxPatterns));
        // Clamped at 0 before the cast: a maxPatterns of -1 would otherwise wrap to a huge count.
        const size_t n = static_cast<size_t>(std::max(s.maxPatterns, 0));
        if (s.patCosts.size() < n)
          report("patCosts", "needs a price for each of the " + std::to_string(n) + " items, has " +
                                 std::to_string(s.patCosts.size()));
        // Fewer labels than items is accepted, more is reported: with 5 items, 4 labels pass and 6
        // do not.
        if (s.prices.size() > n)
          report("prices", "has " + std::to_string(s.prices.size()) + " labels for " + std::to_string(n) + " items");
        if (s.diomonds.size() < s.prices.size())
          report("diomonds", "needs an icon for each of the " + std::to_string(s.prices.size()) + " price labels");
        for (size_t i = 0; i < s.patCosts.size(); ++i)
          if (s.patCosts[i] < 0) report("patCosts/" + std::to_string(i), "a price cannot be negative");
      });
  // Purchase_Btn is registered twice under one name; the cast picks the overload without
  // arguments, op<int> the one taking an item number.
  b.op("Init", &S::Init)
      .template op<int>("SelBtn_Clicked", &S::SelBtn_Clicked)
      .template op<int>("Select", &S::Select)
      .op("Purchase_Btn", static_cast<void (S::*)()>(&S::Purchase_Btn))
      .template op<int>("Purchase_Btn", &S::Purchase_Btn)
      .template op<int>("purchase", &S::purchase)
      .op("Purchase_All", &S::Purchase_All)
      .template op<int>("Pat_SelectionBtn_Clicked", &S::Pat_SelectionBtn_Clicked)
      .op("Show_Left", &S::Show_Left)
      .op("Show_Right", &S::Show_Right)
      .op("Blink", &S::Blink)
      .op("Get_Unlocks", &S::Get_Unlocks)
      .template op<int>("Set_Index", &S::Set_Index)
      .op("Purchased", &S::Purchased)
      .op("Disable", &S::Disable);
  return b;
}

}  // namespace

void register_shop(eng::Registry& r) {
  describe_panel(r.add<ShopManager>("ShopManager")).op("Reset_Shopmanager", &ShopManager::Reset_Shopmanager);
  describe_panel(r.add<ShopManager2>("ShopManager2"))
      .op("Reset_Shopmanager2", &ShopManager2::Reset_Shopmanager2)
      .op("Change_Color", &ShopManager2::Change_Color);
  register_model(r);
}
