// The loading dots: a step every timerTH seconds of game time.
#include "screens/loading_dots.h"

#include "platform/scene/engine.h"

// Adds up the game time of each frame and, once the sum passes timerTH, starts it again from zero
// and has Hiddd move the dots one step. No step number is kept: Hiddd works out the next pattern
// from which dots are active now.
void LoadingDots::on_frame() {
  timer += static_cast<float>(engine().time().delta_time());
  if (timer > timerTH) {
    timer = 0;  // what runs past the threshold is dropped
    Hiddd();
  }
}

// All three references are resolved before any flag is read, so a short list or one missing dot
// changes nothing.
void LoadingDots::Hiddd() {
  if (dots.size() < 3) return;
  eng::GameObject* d[3] = {dots[0].get(), dots[1].get(), dots[2].get()};
  if (!d[0] || !d[1] || !d[2]) return;
  bool a0 = d[0]->active_self(), a1 = d[1]->active_self(), a2 = d[2]->active_self();
  if (a0 && a1 && a2) {
    for (auto* o : d) o->set_active(false);
  } else if (!a0 && !a1 && !a2) {
    d[0]->set_active(true);
  } else if (a0 && !a1 && !a2) {
    d[1]->set_active(true);
  } else if (a0 && a1 && !a2) {
    d[2]->set_active(true);
  }
}

void register_loading_dots(eng::Registry& r) {
  r.add<LoadingDots>("LoadingDots")
      .field("dots", &LoadingDots::dots)
      .field("timerTH", &LoadingDots::timerTH)
      .check([](LoadingDots& l, const eng::TypeInfo::Report& report) {
        if (l.dots.size() < 3) report("dots", "needs the three dots, has " + std::to_string(l.dots.size()));
      })
      .op("Hiddd", &LoadingDots::Hiddd);
}
