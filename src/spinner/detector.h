// The wheel's pointer and the prize: `Detector` hears the segments' 2D colliders entering the
// pointer's trigger (a tick, a preview, the current segment marked), and at the stop grants
// the current segment's cash or diamonds and presents them (a flying picture, a shine, a
// message typed letter by letter). `Diamond` pops its object each time it is shown; `Shine`
// turns its object steadily.
#pragma once
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/object/reflection.h"
#include "platform/time/routine.h"
#include "platform/ui/image.h"

class Detector : public eng::Component {
 public:
  // --- scene data ---
  eng::Ref<eng::AudioSource> audioSource;
  std::string audioClip;  // the tick
  std::string textClip;   // a typed letter
  eng::TemplateRef animatedImage;
  eng::ObjectRef animatedImageParent;
  eng::ObjectRef animatedImageFrom;
  eng::ObjectRef animatedImageTo;
  eng::ObjectRef shine;
  eng::ObjectRef rewardImageGm;
  eng::Ref<eng::Text> rewardText;
  eng::Ref<eng::Image> rewardImage;
  eng::ObjectRef rewardObjectsParent;
  eng::ObjectRef lastTouchObject;  // set by the code
  std::string message;             // set by the code
  eng::Ref<eng::Text> textComp;

  void on_first_frame() override;
  void on_trigger_enter_2d(const eng::Contact& c) override;

  void SpinCompleted();
  void Show_VideoBtn();
  void Animate();
  void Resize();
  eng::Routine TypeText();
  eng::Routine EnableShine(float time, eng::ObjectRef gam);

  // The copies still in flight (destroyed when they land or when a presentation is cleared).
  size_t flying() const;

 private:
  bool firsTime = true;
  float letterPause = 0.1f;
  std::vector<eng::ObjectRef> flying_;
};

class Diamond : public eng::Component {
 public:
  void on_enabled() override;
};

class Shine : public eng::Component {
 public:
  void on_frame() override;

 private:
  float rotSpeed = 20;
  bool first_ = true;
};

void register_detector(eng::Registry& r);
