/*
 * Turns a saved colour number into the colour of a model's materials. Both start-up hooks read the
 * number from the preferences and hand it to ColorChanged, which checks it against the colour
 * list, gathers the materials afresh and paints them. The first frame then also starts a dance
 * clip on menu models. The colour reader at the top fills that list from JSON.
 */
#include "shop/model.h"

#include "core/keys.h"
#include "platform/anim/animation.h"
#include "platform/scene/engine.h"

void eng::FieldCodec<ModelColor>::read(const json& j, ModelColor& out, LoadContext& ctx, const std::string& path) {
  if (!j.is_array() || j.size() < 3 || j.size() > 4)
    return ctx.error(path, "expected a colour: a list of three or four numbers from 0 to 1");
  float v[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number() || j[i].get<double>() < 0 || j[i].get<double>() > 1)
      return ctx.error(path + "/" + std::to_string(i), "expected a number from 0 to 1");
    v[i] = j[i].get<float>();
  }
  // Reached only when each entry passed, so a rejected colour leaves out untouched.
  out = {v[0], v[1], v[2], v[3]};
}

void Model::take_materials() {
  cacheMats.clear();
  auto take = [this](eng::MeshRenderer& mr) {
    for (eng::Material& m : mr.materials()) cacheMats.push_back(&m);
  };
  // With no parts listed, the meshes found under the object are used; otherwise only the listed
  // parts' own renderers count, and empty references are skipped.
  if (skin.empty()) {
    for (eng::MeshRenderer* mr : object().get_components_in_children<eng::MeshRenderer>(true)) take(*mr);
    return;
  }
  for (auto& part : skin)
    if (part)
      if (auto* mr = part->get_component<eng::MeshRenderer>()) take(*mr);
}

void Model::ColorChanged(int idex) {
  // A bad index is logged and the materials keep their colour.
  if (idex < 0 || static_cast<size_t>(idex) >= colors.size()) {
    engine().log().warning(object().name() + ": no skin colour " + std::to_string(idex));
    return;
  }
  take_materials();
  const ModelColor& c = colors[idex];
  for (eng::Material* m : cacheMats) m->color = {c.r, c.g, c.b};
}

// A copy made in the middle of a frame (the rag doll) shows its colour from its first
// picture on, not one frame later.
void Model::on_created() {
  ColorChanged(engine().prefs().get_int(keys::QuillbarTexture_Selected, keys::fallback::QuillbarTexture_Selected));
}

void Model::on_first_frame() {
  auto& prefs = engine().prefs();
  ColorChanged(prefs.get_int(keys::QuillbarTexture_Selected, keys::fallback::QuillbarTexture_Selected));
  if (!isMenu) return;
  eng::Animation* anim = object().get_component<eng::Animation>();
  if (!anim) anim = object().get_component_in_parent<eng::Animation>();
  int n = prefs.get_int(keys::Quillbar_Selected, keys::fallback::Quillbar_Selected);
  // Clip names count from 1: a saved 2 plays "dance3". The wider type keeps the addition from
  // overflowing at the largest int.
  if (anim) anim->play("dance" + std::to_string(static_cast<long long>(n) + 1));
}

void register_model(eng::Registry& r) {
  r.add<Model>("Model")
      .field("isMenu", &Model::isMenu)
      .field("colors", &Model::colors)
      .field("skin", &Model::skin)
      .check([](Model& m, const eng::TypeInfo::Report& report) {
        if (m.colors.empty()) report("colors", "needs at least one colour");
      });
}
