// The hub's selection menus: the shop's two tabs (dances and skin colours), the selection
// screens, unlocking every item of both shops, and the car count labels.
#include "screens/ui_manager.h"
#include "shop/shop_manager.h"

namespace {

// Switches the shop between its dance and colour panels, giving each of the two tab buttons the
// look that fits the open panel and then resetting both shop managers. This helper leaves a button
// as it is when the button or its sprite is missing. The unlock and label methods work on their
// own and need no panel open.
void set_tab(const std::vector<eng::Ref<eng::Image>>& btns, size_t btn, const std::vector<std::string>& sprites,
             size_t sprite) {
  if (btn < btns.size() && btns[btn] && sprite < sprites.size()) btns[btn]->set_sprite(sprites[sprite]);
}

// Either manager may be absent, so each is reset only if it exists.
void rebuild_shops() {
  if (auto* s = ShopManager::Instance()) s->Reset_Shopmanager();
  if (auto* s = ShopManager2::Instance()) s->Reset_Shopmanager2();
}

}  // namespace

void UIManager::Show_Animttion_Menu() {
  if (animationMenu) animationMenu->set_active(true);
  if (textureMenu) textureMenu->set_active(false);
  // animTextureSprites is ordered by use: looks 0 and 1 go to buttons 0 and 1 while the dances are
  // open.
  set_tab(animTextureBtns, 0, animTextureSprites, 0);
  set_tab(animTextureBtns, 1, animTextureSprites, 1);
  rebuild_shops();
}

void UIManager::Show_Texture_Menu() {
  if (animationMenu) animationMenu->set_active(false);
  if (textureMenu) textureMenu->set_active(true);
  // With the colours open the order is crossed: button 1 takes look 2 and button 0 takes look 3.
  set_tab(animTextureBtns, 1, animTextureSprites, 2);
  set_tab(animTextureBtns, 0, animTextureSprites, 3);
  rebuild_shops();
}

void UIManager::show_PlayerSelectionMenu() {
  // The balances are written to the labels before the screen appears.
  Update_ON();
  Show_Only_Menu("PlayerSelectionMenu");
}

void UIManager::Show_Car_SelectioMenu() { Show_Only_Menu("CarSelectioMenu"); }

void UIManager::Unlock_All_ColorsAndAnimations() {
  if (auto* s = ShopManager::Instance()) s->Purchase_All();
  if (auto* s = ShopManager2::Instance()) s->Purchase_All();
}

void UIManager::Update_Cars_Text(int cars) {
  for (auto& t : cars_text)
    if (t) t->set_text(std::to_string(cars));
}

void describe_ui_manager_selection(eng::TypeBuilder<UIManager>& b) {
  using U = UIManager;
  b.field("animTextureSprites", &U::animTextureSprites)
      .field("animTextureBtns", &U::animTextureBtns)
      .field("animationMenu", &U::animationMenu)
      .field("textureMenu", &U::textureMenu)
      .field("cars_text", &U::cars_text)
      .check([](U& u, const eng::TypeInfo::Report& report) {
        // The highest look used is number 3, hence four entries; a scene without tab buttons needs
        // none.
        if (!u.animTextureBtns.empty() && u.animTextureSprites.size() < 4)
          report("animTextureSprites", "the two tab buttons need 4 looks, has " +
                                           std::to_string(u.animTextureSprites.size()));
      });
  b.op("Show_Animttion_Menu", &U::Show_Animttion_Menu)
      .op("Show_Texture_Menu", &U::Show_Texture_Menu)
      .op("show_PlayerSelectionMenu", &U::show_PlayerSelectionMenu)
      .op("Show_Car_SelectioMenu", &U::Show_Car_SelectioMenu)
      .op("Unlock_All_ColorsAndAnimations", &U::Unlock_All_ColorsAndAnimations)
      .op("Update_Cars_Text", &U::Update_Cars_Text);
}
