// What a course's data shows without playing it: the checks the load (and so `hoprush check`)
// makes of a PlayerMover's course beyond its references. Each refuses only a course that no
// runner can finish, whatever the timing:
// - a waypoint without its target (the course lists more waypoints than targets);
// - targets out of order along +x (the runner runs toward each in turn and the flag's hop
//   carries it on), or a waypoint past its own target;
// - a gap between two floor pieces (objects tagged "Floor" with a solid BoxCollider, each
//   taken over its x extent) wider than the farthest any of the runner's jumps carries it:
//   the leap off a platform while running, from the edge, down to the next piece's top,
//   with the runner's width to catch the edge.
#pragma once
#include "platform/object/reflection.h"

class PlayerMover;

void check_course_can_be_run(PlayerMover& m, const eng::TypeInfo::Report& report);

// The farthest a launch carries the runner forward (x), landing `drop` below where it left
// (negative: above), with the runner of `mass` running at `run_speed`. The landing call zeroes
// the runner's velocity 1 s after the launch; from then it falls straight down, still running
// if it was.
float jump_reach(float forward, float up, bool running, float mass, float run_speed, float drop);
