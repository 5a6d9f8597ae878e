#include "runner/camera_script.h"

void register_camera_script(eng::Registry& r) {
  r.add<CameraScript>("CameraScript").field("completed", &CameraScript::completed);
}
