// On a model of the runner (on the course, as a rag doll, as the shop's preview): gives the
// model's skin the saved skin colour when it starts, and the preview also dances the saved
// dance. The skin is the model's own material instances, so recolouring one model leaves
// every other object alone.
#pragma once
#include <vector>

#include "platform/object/reflection.h"
#include "platform/render/render.h"

// An RGBA colour of four reals from 0 to 1 (alpha 1 when a scene gives three).
struct ModelColor {
  float r = 1, g = 1, b = 1, a = 1;
};

template <>
struct eng::FieldCodec<ModelColor> {
  static void read(const json& j, ModelColor& out, LoadContext& ctx, const std::string& path);
};

class Model : public eng::Component {
 public:
  bool isMenu = false;
  std::vector<ModelColor> colors;
  // The parts that make the skin; empty: every mesh of the model.
  std::vector<eng::ObjectRef> skin;
  std::vector<eng::Material*> cacheMats;

  void on_created() override;
  void on_first_frame() override;
  // Every material of the skin takes colors[idex].
  void ColorChanged(int idex);

 private:
  void take_materials();
};

void register_model(eng::Registry& r);
