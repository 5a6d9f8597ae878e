/*
 * Runs the particles of one effect from birth to removal. play resets the emission clock and sends
 * out the burst; on_frame then emits what the rate has earned and ages, moves and thins out the
 * whole list in one pass. Emission and particles end separately: after the duration or a stop,
 * those still alive fly on until their life is over.
 */
#include "platform/anim/particles.h"

#include "platform/device/random.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/time/time.h"

namespace eng {

void ParticleSystem::play() {
  emitting_ = true;
  elapsed_ = 0;
  carry_ = 0;
  emit(burst);
}

void ParticleSystem::on_enabled() {
  if (playOnAwake) play();
}

void ParticleSystem::emit(int n) {
  // Effects draw from their own stream, so that showing one does not change the game's draws.
  if (!seeded_) {
    // Mixing in the serial gives objects under one seed streams of their own. It happens once, so
    // a second play continues the stream instead of repeating the first.
    rnd_.reseed(services().random.seed() * 31 + object().serial());
    seeded_ = true;
  }
  Random& rnd = rnd_;
  Vec3 origin = object().position();
  for (int i = 0; i < n; ++i) {
    Particle p;
    p.pos = origin;
    // Braces evaluate left to right, so the draws come in a fixed order; reordering any draw in
    // this loop changes the look for a given seed.
    p.vel = velocity + Vec3{rnd.range(-spread.x, spread.x), rnd.range(-spread.y, spread.y),
                            rnd.range(-spread.z, spread.z)};
    p.color = colors.empty() ? Vec3::one() : colors[static_cast<size_t>(rnd.range_int(0, int(colors.size()) - 1))];
    p.age = 0;
    // With a lifetime of 2.5 the particles last between 1.75 and 2.5 seconds, so a burst thins out
    // gradually.
    p.life = lifetime * rnd.range(0.7f, 1.0f);
    p.spin = rnd.range(0.0f, 360.0f);
    particles_.push_back(p);
  }
}

void ParticleSystem::on_frame() {
  float dt = static_cast<float>(services().time.delta_time());
  if (dt <= 0) return;
  if (emitting_) {
    elapsed_ += dt;
    if (rate > 0) {
      // Fractions are saved between frames: rate 30 at 0.016 s adds 0.48, so the third frame
      // reaches 1.44, emits one and keeps 0.44.
      carry_ += rate * dt;
      int n = static_cast<int>(carry_);
      carry_ -= static_cast<float>(n);
      emit(n);
    }
    if (elapsed_ >= duration) emitting_ = false;
  }
  Vec3 g{0, -9.81f * gravity, 0};
  size_t w = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.life) continue;
    p.vel += g * dt;
    p.vel *= (1.0f - 0.6f * dt);  // air drag makes confetti flutter down
    p.pos += p.vel * dt;
    p.spin += 360.0f * dt;
    // Survivors move down in place and keep their order; w never passes i, so no unread particle
    // is overwritten.
    particles_[w++] = p;
  }
  particles_.resize(w);
}

void register_particle_types(Registry& r) {
  r.add<ParticleSystem>("ParticleSystem")
      // Counts and times bound what one effect may hold alive at once.
      .field("burst", &ParticleSystem::burst).range(0, 5000)
      .field("rate", &ParticleSystem::rate).range(0, 1000)
      .field("duration", &ParticleSystem::duration).range(0, 600)
      .field("lifetime", &ParticleSystem::lifetime).range(0, 30)
      .field("velocity", &ParticleSystem::velocity).range(-1000, 1000)
      .field("spread", &ParticleSystem::spread).range(0, 1000)
      .field("gravity", &ParticleSystem::gravity).range(-100, 100)
      .field("size", &ParticleSystem::size).range(0, 100)
      .field("colors", &ParticleSystem::colors).range(0, 1)
      .field("playOnAwake", &ParticleSystem::playOnAwake);
}

}  // namespace eng
