// Placeholder bodies until the hazards land (the hazards work replaces this file).
#include "hazards/animation1.h"
#include "hazards/zombie_point.h"

void Animation1::Resume_Kinesa() {}
void Animation1::Stop_Kinesa() {}
void ZombiePoint::Reset() {}
void register_animation1(eng::Registry& r) { r.add<Animation1>("Animation1"); }
void register_zombie_point(eng::Registry& r) { r.add<ZombiePoint>("ZombiePoint"); }
