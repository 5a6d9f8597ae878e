// A small CPU particle system: bursts and a steady rate, lifetime, velocity spread, gravity
// and colour over life. Simulated in game time; the window draws the live particles.
#pragma once
#include <vector>

#include "platform/device/random.h"
#include "platform/object/component.h"
#include "platform/object/math.h"

namespace eng {

class ParticleSystem : public Component {
 public:
  // Scene data.
  int burst = 120;               // particles emitted at once when played
  float rate = 0;                // further particles per second while playing
  float duration = 2.0f;         // seconds of emission (rate) after play
  float lifetime = 2.5f;
  Vec3 velocity{0, 6, 0};        // mean start velocity (world)
  Vec3 spread{4, 2, 4};          // ± per axis
  float gravity = 1.0f;          // the fraction of world gravity (9.81 down) that pulls
  float size = 0.12f;
  std::vector<Vec3> colors{{1, 0.3f, 0.3f}, {1, 0.85f, 0.2f}, {0.3f, 0.8f, 1}, {0.5f, 1, 0.4f}};
  bool playOnAwake = false;

  struct Particle {
    Vec3 pos, vel, color;
    float age, life, spin;
  };

  void play();
  void stop() { emitting_ = false; }
  bool is_playing() const { return emitting_ || !particles_.empty(); }
  const std::vector<Particle>& particles() const { return particles_; }

  void on_enabled() override;
  void on_frame() override;

 private:
  void emit(int n);
  std::vector<Particle> particles_;
  bool emitting_ = false;
  float elapsed_ = 0, carry_ = 0;
  Random rnd_;
  bool seeded_ = false;
};

class Registry;
void register_particle_types(Registry& r);

}  // namespace eng
