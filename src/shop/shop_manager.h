// The two shops of the shop scene: the dances (`ShopManager`) and the skin colours
// (`ShopManager2`). Twins over one panel logic: item grid, unlock / select / selected
// buttons, price labels with the currency icon, the message pop-up, the page dots and the
// blinking lock. They differ in their saved keys, in which currency each purchase takes and
// in their messages; `ShopPanel` holds what they share, each twin what is its own.
#pragma once
#include <string>
#include <vector>

#include "core/game_context.h"
#include "platform/object/reflection.h"
#include "platform/ui/image.h"

class ShopPanel : public eng::Component {
 public:
  // --- scene data ---
  std::vector<eng::ObjectRef> prices;       // each carries the label of an item's price or state
  std::vector<eng::ObjectRef> diomonds;     // the currency icon beside each price
  std::vector<eng::ObjectRef> allBtns;      // hidden at every change of the viewed item
  std::vector<eng::ObjectRef> playersInOrder;
  std::vector<eng::ObjectRef> gridBtns;     // children tagged "Text" mark the selected item
  eng::ObjectRef lockBtnObj;
  std::vector<eng::ObjectRef> unlockBtns;   // 0: the viewed item's; k: carries item k's price text
  std::vector<eng::ObjectRef> selectBtn;
  std::vector<eng::ObjectRef> selectedBtn;
  eng::Ref<eng::Image> lockBtn;
  std::string lockImag1, lockImag2;
  eng::ObjectRef popUpMessage;
  int maxPatterns = 5;
  eng::Ref<eng::Image> leftDot, rightDot;
  std::string bigPoint, smallPoint;
  std::vector<int> patCosts;

  // --- code ---
  int index = 0;
  std::vector<int> patUnlocks;

  void on_first_frame() override;

  void Init() { Get_Unlocks(); }
  void SelBtn_Clicked(int ind) { Set_Index(ind); }
  void Select(int pNo);
  void Purchase_Btn() { purchase(index); }
  void Purchase_Btn(int btnNo);
  void purchase(int ballNo);
  void Purchase_All();
  void Pat_SelectionBtn_Clicked(int btnNo);
  void Show_Left();
  void Show_Right();
  void Blink();
  void Get_Unlocks();
  void Set_Index(int ind);
  void Purchased();
  void ShowMessage(const std::string& text);
  void Disable();
  void Blink_Btn(int points, int btnNo);
  // The twin's reload (Reset_Shopmanager or Reset_Shopmanager2).
  void reset() { Get_Unlocks(); Set_Index(selected()); }

  int selected() const;
  bool item_ok(int i) const { return i >= 0 && i < maxPatterns && static_cast<size_t>(i) < patUnlocks.size(); }

 protected:
  // What makes each twin itself.
  struct Kind {
    const char* unlockPrefix;   // "Quillbar" or "QuillbarTexture"
    const char* selectedKey;    // "Quillbar_Selected" or "QuillbarTexture_Selected"
    const char* purchaseKey;    // the balance `purchase` takes
    const char* purchaseBtnKey; // the balance `Purchase_Btn(btnNo)` takes
    bool dances;                // the dance shop: the preview dances, the lock shows
  };
  explicit ShopPanel(const Kind& k) : kind_(k) {}
  std::string unlock_key(int i) const { return kind_.unlockPrefix + std::to_string(i) + "_Unlock"; }
  // The message of a purchase short of `cost` / of a listed item whose price text is `label`.
  virtual std::string short_message(int cost) const = 0;
  virtual std::string short_btn_message(const std::string& label) const = 0;

 private:
  void on_purchase_failed();
  Kind kind_;
};

class ShopManager : public ShopPanel {
 public:
  static inline eng::Ref<ShopManager>& instance = game_context().shop;
  static ShopManager* Instance() { return instance.get(); }
  ShopManager();
  void on_created() override { instance = self_ref(this); }
  void Reset_Shopmanager() { reset(); }

 protected:
  std::string short_message(int cost) const override;
  std::string short_btn_message(const std::string& label) const override;
};

class ShopManager2 : public ShopPanel {
 public:
  static inline eng::Ref<ShopManager2>& instance = game_context().colourShop;
  static ShopManager2* Instance() { return instance.get(); }
  ShopManager2();
  void on_created() override { instance = self_ref(this); }
  void Reset_Shopmanager2() { reset(); }
  // Shows colour `ind` on the scene's model, as a preview: nothing is saved.
  void Change_Color(int ind);

 protected:
  std::string short_message(int cost) const override;
  std::string short_btn_message(const std::string& label) const override;
};

void register_shop(eng::Registry& r);
