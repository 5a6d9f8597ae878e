// Scheduled operations (once after a delay, repeating, cancel) and routine resumptions,
// all in game time. One scheduler per scene: unloading the scene drops everything pending.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/handle.h"
#include "platform/time/routine.h"

namespace eng {

class Component;
struct OpInfo;
class Time;

class Scheduler {
 public:
  explicit Scheduler(const Time& time) : time_(time) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs `op` of `comp` after `delay`, then every `interval` seconds when interval > 0.
  void invoke(Component& comp, std::shared_ptr<Life> life, const OpInfo& op, double delay, double interval);
  void cancel(const Component& comp, std::string_view op);  // empty op: all of comp's
  bool pending(const Component& comp, std::string_view op) const;

  void start(Component& comp, std::shared_ptr<Life> life, Routine&& r);
  void stop_routines(const Component& comp);
  // Resumes `h` after `delay` (called from a routine's wait).
  void resume_later(Routine::Handle h, double delay);

  // Runs everything due by now, by due time, then by the order of scheduling.
  void run_due();
  size_t size() const { return entries_.size(); }
  // Drops everything pending, unrun.
  void clear();

 private:
  struct Entry {
    double due;
    uint64_t seq;
    const Component* comp;
    std::shared_ptr<Life> life;
    const OpInfo* op;         // scheduled operation, or
    Routine::Handle routine;  // a routine to resume
    double interval;
    bool dead;
  };
  struct Running {
    const Component* comp;
    std::shared_ptr<Life> life;
    Routine::Handle h;
  };
  void resume(Routine::Handle h);
  void reap();

  const Time& time_;
  Routine::Handle current_{};
  bool current_stopped_ = false;
  uint64_t seq_ = 0;
  std::vector<Entry> entries_;
  std::vector<Running> routines_;  // every live routine frame this scheduler owns
};

}  // namespace eng
