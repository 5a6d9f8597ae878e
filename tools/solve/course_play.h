// One headless play of a course in this process, for the level designers' solver: either a
// fixed list of inputs (what a script holds) or a player that reacts to the course — leaps
// a set time after touching each platform, hops and stops where its plan says, lets go after
// each flag — and records what it pressed, so that its play can be printed as a script.
#pragma once
#include <string>
#include <vector>

namespace solve {

// The inputs of a run, as script lines: "down PlayField", "up", "key Space", and the calls
// some hand-written solutions use ("call PlayerMover.Button_Down", "Button_Up", "Jump_Btn").
struct Input {
  enum Kind { Down = 0, Up = 1, Jump = 2, CallDown = 3, CallUp = 4, CallJump = 5 };
  double t = 0;  // unscaled seconds since the run started
  Kind kind = Down;
};

// What the reacting player does on the runway of one segment, in seconds after its leap.
struct Action {
  enum Kind { Hop = 0, Stop = 1 };
  Kind kind = Hop;
  double at = 0;
  double dur = 0;  // a stop: how long it stands before pressing again
};

// The reacting player's plan: per segment, the wait on its platform after touchdown (the
// first platform: after the count-down) and the actions on its runway.
struct Plan {
  std::vector<double> waits;
  std::vector<std::vector<Action>> actions;
};

struct Outcome {
  bool won = false;      // the level finished with every life kept
  bool hit = false;      // a hurdle or a zombie knocked the runner down
  bool fell = false;     // dropped below the course
  bool stalled = false;  // stood still too long, or ran out of time
  double end_t = 0;      // when the run ended (the finish, the hit, the fall)
  int index = 0;         // the segment it ended in
  float x = 0;           // the runner's x there
  std::vector<Input> inputs;  // what was pressed
  // Per segment reached: when the runner stood on its platform (the first: the count-down's
  // end) and when it leapt off it (-1 while it has not).
  std::vector<double> touchdowns, leaps;
  // How far it got, for comparing two runs: the finish beats everything, then segment and x.
  double progress() const { return won ? 1e9 : index * 1e4 + x; }
};

struct Job {
  int scene = 1;
  unsigned seed = 1;
  bool reacting = false;        // play `plan`; else play `inputs` as they stand
  std::vector<Input> inputs;
  Plan plan;
  double until = 0;             // 0: 25 s after the last input (fixed inputs) or 150 s
};

// The assets folder the plays read; empty: the source tree's (set once, before any play).
void set_assets(const std::string& dir);
Outcome play(const Job& job);

// One input as a script line ("4.216 down PlayField\n").
std::string script_line(const Input& i);
// The inputs as script lines (the run's end as a quit 3 s after the finish time `end`).
std::string script_text(const std::vector<Input>& inputs, double end, const std::string& heading);
// The inputs of a script's down/up/key Space lines (and `call PlayerMover.Button_Down`,
// `Button_Up`, `Jump_Btn`); false with `err` naming the line for anything else.
bool read_inputs(const std::string& file, std::vector<Input>& out, std::string& err);

}  // namespace solve
