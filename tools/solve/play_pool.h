// Many plays at once. The game keeps its level state in process-wide values, so two plays
// cannot share a process: the pool forks its worker processes once, at its start, before any
// game exists, and one thread per worker hands it plays and reads back their outcomes.
#pragma once
#include <sys/types.h>

#include <vector>

#include "tools/solve/course_play.h"

namespace solve {

class PlayPool {
 public:
  // `workers` processes (0 or 1: every play runs in this process, one after the other).
  explicit PlayPool(unsigned workers);
  ~PlayPool();
  PlayPool(const PlayPool&) = delete;
  PlayPool& operator=(const PlayPool&) = delete;

  // The outcomes of `jobs`, in their order.
  std::vector<Outcome> run(const std::vector<Job>& jobs);
  size_t plays() const { return plays_; }

 private:
  struct Worker {
    pid_t pid = -1;
    int to = -1, from = -1;
  };
  std::vector<Worker> workers_;
  size_t plays_ = 0;
};

}  // namespace solve
