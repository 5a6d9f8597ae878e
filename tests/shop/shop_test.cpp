// The two shops on the real shop scene: the dance shop and the skin colour shop run the same
// panel with their currencies swapped, so most cases run over both. Plus the model colouring
// and the hub's tabs.
#include <gtest/gtest.h>

#include <map>

#include "core/keys.h"
#include "platform/anim/animation.h"
#include "platform/render/render.h"
#include "screens/ui_manager.h"
#include "shop/model.h"
#include "shop/shop_manager.h"
#include "support/test_game.h"

namespace {

// Drives the shop panels directly and reads the result back from labels, active flags, saved
// values and logged events. ShopTest runs each of its cases once per ShopCase, which holds the
// keys and texts that differ between the two shops; its open() saves values, loads the scene,
// picks the panel and clears the events, in that order. ShopScene covers what only one shop does
// or what both share with the hub, and its tests fetch the managers themselves. Saved values go in
// before the load, because the panels take their state from them at the start.
constexpr int kShop = 13;

// The two shops name the same two balances in opposite roles: purchaseKey pays for the viewed
// item, buttonKey for an item bought from its place in the list. A mix-up of the currencies
// therefore fails in at least one shop.
struct ShopCase {
  const char* name;
  const char* panel;        // the panel's UI object under the screen
  const char* selectedKey;
  const char* prefix;       // of the unlock keys
  const char* purchaseKey;  // the balance `purchase` takes
  const char* buttonKey;    // the balance `Purchase_Btn(btnNo)` takes
  // Plain function pointers, so the lambdas given here must capture nothing. This one takes the
  // price as a number; the next takes the text shown on the button, since that message quotes the
  // label.
  std::string (*short_purchase)(int cost);
  std::string (*short_button)(const std::string& label);
  const char* bought_log;  // logged after the price by a purchase that goes through ("" = none)
  const char* short_log;   // and by one that does not
};

// Messages are compared letter for letter, including capitals and the number of exclamation marks:
// a cost of 50 gives "Sorry you need 50 Cash!!", while the button's message ends in three marks.
const ShopCase kDances{"dances", "DancesPanel", "Quillbar_Selected", "Quillbar", "Cash", "QuillbarDiamond",
                       [](int c) { return "Sorry you need " + std::to_string(c) + " Cash!!"; },
                       [](const std::string& l) { return "Sorry you need " + l + " Crystals!!!"; }, "", ""};
const ShopCase kColours{"colours", "ColoursPanel", "QuillbarTexture_Selected", "QuillbarTexture", "QuillbarDiamond",
                        "Cash", [](int c) { return "Sorry you need " + std::to_string(c) + " crystals!!"; },
                        [](const std::string& l) { return "Sorry you need " + l + " Cash!!"; }, "Purchaseddd",
                        "Not Enough diamonds"};

// Item 3 gives "Quillbar3_Unlock" for the dances and "QuillbarTexture3_Unlock" for the colours.
std::string unlock_key(const ShopCase& c, int i) { return c.prefix + std::to_string(i) + "_Unlock"; }

class ShopTest : public ::testing::TestWithParam<ShopCase> {
 protected:
  // Opens the shop with `saved` in the store.
  void open(const std::map<std::string, int>& saved = {}) {
    for (auto& [k, v] : saved) game.prefs().set_int(k, v);
    game.load(kShop);
    game.frame();
    // The name is compared as a std::string because two char pointers would compare addresses.
    // Both branches are cast to the shared base, since the conditional needs one common type.
    shop = GetParam().name == std::string("dances") ? static_cast<ShopPanel*>(ShopManager::Instance())
                                                    : static_cast<ShopPanel*>(ShopManager2::Instance());
    ASSERT_TRUE(shop);
    // The panel under test is the one shown.
    if (shop == ShopManager2::Instance()) UIManager::Instance()->Show_Texture_Menu();
    // Loading and switching tabs may log and save; tests that count events start from here.
    game.clear_events();
  }
  std::string at(const std::string& rel) const {
    return std::string("Hub/Canvas/PlayerSelectionMenu/") + GetParam().panel + "/" + rel;
  }
  // False also when something above the object is hidden, which is why open() brings the tested
  // panel to the front first.
  bool shown(const std::string& rel) const { return game.find(at(rel))->active_in_hierarchy(); }
  std::string label(const std::string& rel) const {
    return game.find(at(rel))->get_component_in_children<eng::Text>(true)->text;
  }
  std::string message() const {
    return game.find("Hub/Canvas/PlayerSelectionMenu/PopUpMessage")->get_component_in_children<eng::Text>(true)->text;
  }
  // Which of the three action buttons are shown: unlock, select, selected.
  std::string actions() const {
    // "unlock " and "select " carry a trailing space and "selected" does not, so expected texts
    // must do the same. Two buttons shown at once would give "unlock select " and fail the
    // comparison.
    return std::string(shown("UnlockButton") ? "unlock " : "") + (shown("SelectButton") ? "select " : "") +
           (shown("SelectedMarker") ? "selected" : "");
  }
  int saved(const std::string& key) { return game.prefs().get_int(key, 0); }
  // Goes through the type's table of operations by name, as a button set up in a scene would.
  // Whether an argument is given picks the form: "Purchase_Btn" alone buys the viewed item, with 2
  // it buys item 2 with the other currency.
  void call(const char* op, std::optional<int> arg = std::nullopt) {
    const eng::OpInfo* o = shop->type()->find_op(op, arg.has_value());
    ASSERT_TRUE(o) << op;
    o->call(*shop, arg ? eng::Arg(*arg) : eng::Arg());
  }
  size_t pref_writes() { return game.events_of("pref").size(); }
  // The log lines since the last clear, without the preview's dance names.
  std::vector<std::string> logs() {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the very start, so "dance4" is dropped and a line
    // with "dance" further in is kept.
    for (auto& e : game.events_of("log"))
      if (e["text"].get<std::string>().rfind("dance", 0) != 0) out.push_back(e["text"]);
    return out;
  }
  // The log a purchase should leave: the price, then the shop's own line if it has one. lines(50,
  // "") is just "50"; with "Purchaseddd" there are two entries.
  static std::vector<std::string> lines(int cost, const char* then) {
    std::vector<std::string> v{std::to_string(cost)};
    if (*then) v.push_back(then);
    return v;
  }

  test::TestGame game;
  // Null until open() has run, and found through the managers' Instance(), so nothing here deletes
  // it.
  ShopPanel* shop = nullptr;
};

TEST_P(ShopTest, AFirstStartSelectsItemZeroAndPricesTheRest) {
  open();
  EXPECT_EQ(shop->index, 0);
  EXPECT_EQ(actions(), "selected");
  EXPECT_TRUE(shown("Item0/Check"));
  EXPECT_EQ(label("Price0"), "in use");
  EXPECT_FALSE(shown("Locked0"));
  for (int i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(shown("Item" + std::to_string(i) + "/Check"));
    // Compared with the panel's own costs, so the scene's prices can change without touching this
    // test.
    EXPECT_EQ(label("Price" + std::to_string(i)), std::to_string(shop->patCosts[i]));
    EXPECT_TRUE(shown("Locked" + std::to_string(i))) << "the currency icon and the lock";
  }
}

TEST_P(ShopTest, TheViewedItemShowsOneActionButton) {
  const ShopCase& c = GetParam();
  open({{unlock_key(c, 2), 1}, {c.selectedKey, 2}});
  struct View {
    int item;
    const char* actions;
  };
  // Item 3 is locked, 0 is free without a saved key, and 2 is the saved selection. Coming back to
  // 3 at the end shows that the "selected" marker is taken away again.
  for (View v : {View{3, "unlock "}, View{0, "select "}, View{2, "selected"}, View{3, "unlock "}}) {
    shop->SelBtn_Clicked(v.item);
    EXPECT_EQ(actions(), v.actions) << "item " << v.item;
    EXPECT_TRUE(shown("Item2/Check")) << "the grid marks the saved selection, not the viewed item";
  }
  EXPECT_EQ(label("Price2"), "in use");
  EXPECT_EQ(label("Price0"), "Unlocked");
}

TEST_P(ShopTest, BuyingTheViewedItemWithExactlyEnoughSelectsIt) {
  const ShopCase& c = GetParam();
  open();
  const int cost = shop->patCosts[3];
  // Exactly the price, the lowest balance that may buy; one less is the next test's case. The 7 in
  // the other currency would show a charge to the wrong balance.
  game.prefs().set_int(c.purchaseKey, cost);
  game.prefs().set_int(c.buttonKey, 7);
  shop->SelBtn_Clicked(3);
  // Viewing an item logs too, so the events are cleared between the view and the purchase whose
  // log is compared in full.
  game.clear_events();
  call("Purchase_Btn");  // the unlock button: no argument, the viewed item
  EXPECT_EQ(logs(), lines(cost, c.bought_log));
  EXPECT_EQ(saved(c.purchaseKey), 0);
  EXPECT_EQ(saved(c.buttonKey), 7) << "the other currency is not touched";
  EXPECT_EQ(saved(unlock_key(c, 3)), 1);
  EXPECT_EQ(saved(c.selectedKey), 3);
  EXPECT_EQ(label("Price3"), "in use");
  EXPECT_EQ(label("Price0"), "Unlocked");
  EXPECT_EQ(actions(), "selected");
  EXPECT_TRUE(shown("Item3/Check"));
  EXPECT_FALSE(shown("Locked3"));
  EXPECT_EQ(game.find("Hub/Canvas/PlayerSelectionMenu/Balances/" +
                      std::string(c.purchaseKey == std::string("Cash") ? "CashLabel" : "DiamondLabel"))
                ->get_component<eng::Text>()->text,
            "0")
      << "the balance labels are refreshed";
}

TEST_P(ShopTest, TooLittleChangesNothingSavedAndSaysWhatIsMissing) {
  const ShopCase& c = GetParam();
  open();
  // Each balance is one short of its item's price, the highest that must still be refused.
  game.prefs().set_int(c.purchaseKey, shop->patCosts[4] - 1);
  game.prefs().set_int(c.buttonKey, shop->patCosts[2] - 1);
  shop->SelBtn_Clicked(4);
  game.clear_events();
  call("Purchase_Btn");
  EXPECT_EQ(logs(), lines(shop->patCosts[4], c.short_log));
  EXPECT_EQ(message(), c.short_purchase(shop->patCosts[4]));
  EXPECT_TRUE(game.find("Hub/Canvas/PlayerSelectionMenu/PopUpMessage")->active_self());
  call("Purchase_Btn", 2);  // a listed item, the other currency: its button's price text
  EXPECT_EQ(message(), c.short_button(label("Locked2/AltBuy2")));
  // Covers both refused purchases, as the balances were set before the events were cleared.
  EXPECT_EQ(pref_writes(), 0u) << "nothing saved changes";
  EXPECT_EQ(actions(), "unlock ");
}

TEST_P(ShopTest, AListedItemBoughtWithTheOtherCurrencyIsUnlockedNotSelected) {
  const ShopCase& c = GetParam();
  open();
  const int cost = shop->patCosts[2];
  // Five more than the price, so the 5 left over shows that the cost was taken once and in full.
  game.prefs().set_int(c.buttonKey, cost + 5);
  game.prefs().set_int(c.purchaseKey, 3);
  call("Purchase_Btn", 2);
  EXPECT_EQ(saved(c.buttonKey), 5);
  EXPECT_EQ(saved(c.purchaseKey), 3);
  EXPECT_EQ(saved(unlock_key(c, 2)), 1);
  EXPECT_EQ(saved(c.selectedKey), 0);
  // The panel's own list is updated at once, along with the saved key, though the label below
  // still shows the price.
  EXPECT_EQ(shop->patUnlocks[2], 1);
  EXPECT_EQ(label("Price2"), std::to_string(cost)) << "the labels wait for the next change of view";
  shop->SelBtn_Clicked(2);
  EXPECT_EQ(label("Price2"), "Unlocked");
  EXPECT_EQ(actions(), "select ");
  // The argument is not the item: 0 is passed, yet item 2, the one being viewed, becomes the
  // selection.
  shop->Select(0);
  EXPECT_EQ(saved(c.selectedKey), 2);
  EXPECT_EQ(actions(), "selected");
}

TEST_P(ShopTest, UnlockingEverythingChargesNothingAndKeepsTheSelection) {
  const ShopCase& c = GetParam();
  open({{c.selectedKey, 0}, {"Cash", 12}, {"QuillbarDiamond", 34}});
  // Looks at item 4 first, so that index 0 afterwards proves a return to the saved selection.
  shop->SelBtn_Clicked(4);
  shop->Purchase_All();
  for (int i = 1; i < 5; ++i) EXPECT_EQ(saved(unlock_key(c, i)), 1) << i;
  EXPECT_EQ(saved("Cash"), 12);
  EXPECT_EQ(saved("QuillbarDiamond"), 34);
  EXPECT_EQ(saved(c.selectedKey), 0);
  EXPECT_EQ(shop->index, 0) << "back on the saved selection";
  EXPECT_EQ(actions(), "selected");
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(shown("Locked" + std::to_string(i))) << i;
}

TEST_P(ShopTest, TheFirstMessagesTimerHidesASecondMessage) {
  open();
  shop->SelBtn_Clicked(4);
  double t0 = game.now();
  call("Purchase_Btn");
  game.run_until(t0 + 0.5);
  // The second message comes at 0.5 s. If it had a timer of its own in place of the first, it
  // would stay up until 1.5 s.
  call("Purchase_Btn", 3);
  eng::GameObject* pop = game.find("Hub/Canvas/PlayerSelectionMenu/PopUpMessage");
  // The two looks lie 0.02 s either side of the full second, just over one frame of 1/60 s, so the
  // hiding frame falls between them.
  game.run_until(t0 + 0.98);
  EXPECT_TRUE(pop->active_self());
  game.run_until(t0 + 1.02);
  EXPECT_FALSE(pop->active_self()) << "hidden 1 s after the first message, the second on it";
}

INSTANTIATE_TEST_SUITE_P(BothShops, ShopTest, ::testing::Values(kDances, kColours),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the twins' own ways

class ShopScene : public ::testing::Test {
 protected:
  // Unlike ShopTest's open(), this neither picks a panel nor clears events, so a test that
  // compares logs clears them itself.
  void open(const std::map<std::string, int>& saved = {}) {
    for (auto& [k, v] : saved) game.prefs().set_int(k, v);
    game.load(kShop);
    game.frame();
  }
  eng::GameObject* find(const std::string& rel) { return game.find("Hub/Canvas/PlayerSelectionMenu/" + rel); }
  // Keeps the preview's dance names, which ShopTest leaves out, because the preview test checks
  // them.
  std::vector<std::string> logs() {
    std::vector<std::string> out;
    for (auto& e : game.events_of("log")) out.push_back(e["text"]);
    return out;
  }
  eng::Vec3 shirt() { return game.find("Preview/Body/Torso")->get_component<eng::MeshRenderer>()->materials().front().color; }
  eng::Vec3 colour(int i) {
    const ModelColor& c = game.find("Preview")->get_component<Model>()->colors.at(i);
    return {c.r, c.g, c.b};
  }
  test::TestGame game;
};

TEST_F(ShopScene, ThePreviewDancesTheViewedDanceAndALockedPickShowsTheLock) {
  open({{"Quillbar_Selected", 1}, {"Quillbar1_Unlock", 1}});
  auto* anim = game.find("Preview")->get_component<eng::Animation>();
  // Clip names count from 1 and items from 0: item 1 plays "dance2", item 3 plays "dance4".
  EXPECT_EQ(anim->playing(), std::vector<std::string>{"dance2"});
  game.clear_events();
  // A locked dance's tile: viewed (its dance previews), then the lock.
  auto* dances = ShopManager::Instance();
  dances->SelBtn_Clicked(3);
  dances->Pat_SelectionBtn_Clicked(3);
  EXPECT_EQ(anim->playing(), std::vector<std::string>{"dance4"});
  EXPECT_TRUE(find("LockPop")->active_self());
  EXPECT_EQ(logs(), (std::vector<std::string>{"dance4", "Blicked"}));
  // The next change of view hides it; an unlocked pick only records the pattern.
  dances->SelBtn_Clicked(1);
  EXPECT_FALSE(find("LockPop")->active_self());
  dances->Pat_SelectionBtn_Clicked(1);
  EXPECT_EQ(game.prefs().get_int(keys::SlectedPattern, -1), 1);
}

TEST_F(ShopScene, ALockedPickCancelsThePendingHideOfTheMessage) {
  struct Case {
    const char* shop;
    bool lock_shown;
  };
  // The same game loads the scene again for the second shop, so each round starts with newly built
  // panels. Only the dance shop raises the lock; both cancel the timer.
  for (Case c : {Case{"ShopManager", true}, Case{"ShopManager2", false}}) {
    SCOPED_TRACE(c.shop);
    open();
    ShopPanel* s = c.shop == std::string("ShopManager") ? static_cast<ShopPanel*>(ShopManager::Instance())
                                                          : static_cast<ShopPanel*>(ShopManager2::Instance());
    s->SelBtn_Clicked(2);
    s->Purchase_Btn();
    double t0 = game.now();
    // Must come after the purchase, whose message starts the one-second timer that this pick
    // cancels. At 1.5 s the message would otherwise be gone.
    s->Pat_SelectionBtn_Clicked(4);
    game.run_until(t0 + 1.5);
    EXPECT_TRUE(find("PopUpMessage")->active_self()) << "the message stays until a later message's timer";
    EXPECT_EQ(find("LockPop")->active_self(), c.lock_shown);
  }
}

TEST_F(ShopScene, AColourPreviewedAndNotBoughtIsGoneAtTheNextStart) {
  open({{"QuillbarTexture_Selected", 1}});
  EXPECT_EQ(shirt(), colour(1));
  auto* colours = ShopManager2::Instance();
  colours->Change_Color(3);
  EXPECT_EQ(shirt(), colour(3));
  EXPECT_EQ(game.find("Preview/Body/ArmL")->get_component<eng::MeshRenderer>()->materials().front().color, colour(3));
  EXPECT_NE(game.find("Preview/Body/LegL")->get_component<eng::MeshRenderer>()->materials().front().color, colour(3))
      << "only the skin takes the colour";
  EXPECT_EQ(game.prefs().get_int("QuillbarTexture_Selected", 0), 1) << "a preview saves nothing";
  // The saved values outlive the load while the scene's objects are built anew, so the model gets
  // the saved colour 1 and not the previewed 3.
  game.load(kShop);
  game.frame();
  EXPECT_EQ(shirt(), colour(1));
}

TEST_F(ShopScene, TheMenuModelDancesTheSavedDanceAndACourseModelDoesNot) {
  open({{"Quillbar_Selected", 2}});
  EXPECT_EQ(game.find("Preview")->get_component<eng::Animation>()->playing(), std::vector<std::string>{"dance3"});
  // The saved dance 2 is still in the store here, so "idle1" on the course shows that the runner
  // does not take it up.
  game.prefs().set_int(keys::FirstTime, 1);
  game.load(1);
  game.frame();
  auto* anim = game.find("PlayerRoot/Runner")->get_component<eng::Animation>();
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->playing(), std::vector<std::string>{"idle1"});
}

TEST_F(ShopScene, TheTabsShowOnePanelAndRebuildBothShops) {
  open({{"Quillbar_Selected", 1}, {"Quillbar1_Unlock", 1}, {"QuillbarTexture_Selected", 0}});
  auto* ui = UIManager::Instance();
  // Both shops are moved off their saved selections (1 and 0), so that the indices read after the
  // tab change can only come from a rebuild.
  ShopManager::Instance()->SelBtn_Clicked(4);
  ShopManager2::Instance()->SelBtn_Clicked(3);
  ui->Show_Texture_Menu();
  EXPECT_FALSE(find("DancesPanel")->active_self());
  EXPECT_TRUE(find("ColoursPanel")->active_self());
  // The sprites go in pairs, the shown tab's first: 0 and 1 while the dances are open, 2 and 3
  // while the colours are.
  EXPECT_EQ(find("TabColours")->get_component<eng::Image>()->sprite, ui->animTextureSprites[2]);
  EXPECT_EQ(find("TabDances")->get_component<eng::Image>()->sprite, ui->animTextureSprites[3]);
  EXPECT_EQ(ShopManager::Instance()->index, 1) << "rebuilt: viewing the saved selection";
  EXPECT_EQ(ShopManager2::Instance()->index, 0);
  ui->Show_Animttion_Menu();
  EXPECT_TRUE(find("DancesPanel")->active_self());
  EXPECT_FALSE(find("ColoursPanel")->active_self());
  EXPECT_EQ(find("TabDances")->get_component<eng::Image>()->sprite, ui->animTextureSprites[0]);
  EXPECT_EQ(find("TabColours")->get_component<eng::Image>()->sprite, ui->animTextureSprites[1]);
  EXPECT_NE(ui->animTextureSprites[0], ui->animTextureSprites[1]) << "the shown tab looks different";
  // The page dots follow.
  ShopManager::Instance()->Show_Right();
  EXPECT_FLOAT_EQ(find("DotRight")->local_scale().x, 1.5f);
  EXPECT_FLOAT_EQ(find("DotLeft")->local_scale().x, 0.9f);
  EXPECT_EQ(find("DotRight")->get_component<eng::Image>()->sprite, ShopManager::Instance()->bigPoint);
  EXPECT_EQ(find("DotLeft")->get_component<eng::Image>()->sprite, ShopManager::Instance()->smallPoint);
  ShopManager::Instance()->Show_Left();
  EXPECT_FLOAT_EQ(find("DotLeft")->local_scale().x, 1.5f);
  EXPECT_FLOAT_EQ(find("DotRight")->local_scale().x, 0.9f);
  EXPECT_FLOAT_EQ(find("DotRight")->local_scale().y, 0.9f);
  EXPECT_EQ(find("DotLeft")->get_component<eng::Image>()->sprite, ShopManager::Instance()->bigPoint);
  EXPECT_EQ(find("DotRight")->get_component<eng::Image>()->sprite, ShopManager::Instance()->smallPoint);
}

TEST_F(ShopScene, UnlockingAllOfBothShopsChargesNothing) {
  open({{"Cash", 5}, {"QuillbarDiamond", 6}, {"Quillbar_Selected", 0}, {"QuillbarTexture_Selected", 0}});
  UIManager::Instance()->Unlock_All_ColorsAndAnimations();
  // Starts at 1 because item 0 is usable without an unlock key.
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(game.prefs().get_int(keys::dance_unlock(i), 0), 1);
    EXPECT_EQ(game.prefs().get_int(keys::skin_unlock(i), 0), 1);
  }
  // The 5 and 6 saved at the start must come back unchanged. They differ, so swapped balances
  // would show as well.
  EXPECT_EQ(game.prefs().get_int("Cash", 0), 5);
  EXPECT_EQ(game.prefs().get_int("QuillbarDiamond", 0), 6);
  EXPECT_EQ(ShopManager::Instance()->index, 0);
  EXPECT_EQ(ShopManager2::Instance()->index, 0);
  UIManager::Instance()->Update_Cars_Text(0);  // no car labels in this scene: nothing to write, nothing breaks
}

}  // namespace
