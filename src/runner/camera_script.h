// The follow camera. `completed` sends it to its finish view.
#pragma once
#include "platform/object/reflection.h"

class CameraScript : public eng::Component {
 public:
  static inline eng::Ref<CameraScript> instance;
  static CameraScript* Instance() { return instance.get(); }

  bool completed = false;

  void on_created() override { instance = self_ref(this); }
};

void register_camera_script(eng::Registry& r);
