/*
 * Keeps delayed operations and waiting routines in one list and runs them by game time. A
 * routine's wait comes back through resume_later() as a new entry, which run_due() later picks and
 * hands to resume(). Entries are marked dead rather than erased while code is running, because an
 * operation or routine may add or cancel entries in the middle of a pass; reap() sweeps them at
 * the end. The scheduler owns each routine frame from start() until it finishes, fails, is stopped
 * or the scheduler is cleared.
 */
#include "platform/time/scheduler.h"

#include <algorithm>

#include "platform/object/component.h"
#include "platform/object/fault.h"
#include "platform/object/reflection.h"
#include "platform/time/time.h"

namespace eng {

void WaitAwaiter::await_suspend(Routine::Handle h) { h.promise().scheduler->resume_later(h, seconds); }

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
  entries_.clear();
  // Moved out first: destroying a frame runs the destructors of its locals, which then find the
  // list already empty.
  auto doomed = std::move(routines_);
  routines_.clear();
  for (auto& r : doomed)
    if (r.h) r.h.destroy();
}

void Scheduler::invoke(Component& comp, std::shared_ptr<Life> life, const OpInfo& op, double delay,
                       double interval) {
  if (delay < 0) delay = 0;
  entries_.push_back({time_.time() + delay, seq_++, &comp, std::move(life), &op, {}, interval, false});
}

void Scheduler::cancel(const Component& comp, std::string_view op) {
  // A routine's entry has a null `op`, so cancelling never touches a waiting routine, even with an
  // empty name; stop_routines() does that.
  for (auto& e : entries_)
    if (!e.dead && e.op && e.comp == &comp && (op.empty() || e.op->name == op)) e.dead = true;
}

bool Scheduler::pending(const Component& comp, std::string_view op) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return !e.dead && e.op && e.comp == &comp && (op.empty() || e.op->name == op);
  });
}

void Scheduler::start(Component& comp, std::shared_ptr<Life> life, Routine&& r) {
  Routine::Handle h = r.release();
  if (!h) return;
  h.promise().scheduler = this;
  h.promise().owner = &comp;
  // Listed before its first resume, which may already finish the routine and take it off the list
  // again.
  routines_.push_back({&comp, std::move(life), h});
  resume(h);
}

void Scheduler::resume_later(Routine::Handle h, double delay) {
  if (delay < 0) delay = 0;
  entries_.push_back({time_.time() + delay, seq_++, static_cast<const Component*>(h.promise().owner), nullptr,
                      nullptr, h, 0, false});
}

void Scheduler::resume(Routine::Handle h) {
  // Resumes can nest, as when a routine starts another, so the outer routine's state is saved and
  // put back.
  Routine::Handle outer = current_;
  bool outer_stopped = current_stopped_;
  current_ = h;
  current_stopped_ = false;
  h.resume();
  bool stopped = current_stopped_ || h.promise().error;
  current_ = outer;
  current_stopped_ = outer_stopped;
  if (h.done() || stopped) {
    // No entry may keep the handle once the frame is destroyed, or run_due() would resume freed
    // memory.
    for (auto& e : entries_)
      if (e.routine == h) e.dead = true;
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [&](const Running& r) { return r.h == h; }),
                    routines_.end());
    // The promise lives inside the frame, so the error and the owner are copied out before
    // destroy().
    std::exception_ptr error = h.promise().error;
    const Component* owner = static_cast<const Component*>(h.promise().owner);
    h.destroy();
    if (error) {
      try {
        std::rethrow_exception(error);
      } catch (...) {
        rethrow_as_fault(*owner, "routine");
      }
    }
  }
}

void Scheduler::stop_routines(const Component& comp) {
  // Handles are gathered first because the loop below erases from `routines_`.
  std::vector<Routine::Handle> doomed;
  for (auto& r : routines_)
    if (r.comp == &comp) doomed.push_back(r.h);
  for (auto h : doomed) {
    if (h == current_) {
      // A routine stopping itself: it is destroyed when it next waits.
      current_stopped_ = true;
      continue;
    }
    for (auto& e : entries_)
      if (e.routine == h) e.dead = true;
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [&](const Running& r) { return r.h == h; }),
                    routines_.end());
    h.destroy();
  }
}

void Scheduler::run_due() {
  const double now = time_.time() + Time::kEpsilon;
  for (;;) {
    // Searched afresh for each run, so an entry added during the pass runs in it too if already
    // due, such as a wait of 0 seconds.
    size_t best = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.dead || e.due > now) continue;
      if (best == entries_.size() || e.due < entries_[best].due ||
          (e.due == entries_[best].due && e.seq < entries_[best].seq))
        best = i;
    }
    if (best == entries_.size()) break;
    // A copy, since the call may grow `entries_` and move its elements.
    Entry e = entries_[best];
    entries_[best].dead = true;
    if (e.routine) {
      resume(e.routine);
      continue;
    }
    if (!e.life || !e.life->obj) continue;  // its object is gone
    if (e.interval > 0) {
      // Re-armed before the call, so that the operation may cancel itself.
      Entry next = e;
      // Counted from the due time, not from now, so late frames cause no drift: due at 1.0 with
      // interval 0.5, a pass at 2.1 runs it for 1.0, 1.5 and 2.0 and leaves 2.5.
      next.due += e.interval;
      next.dead = false;
      entries_.push_back(std::move(next));
    }
    guarded(*e.comp, e.op->name.c_str(), [&] { e.op->call(const_cast<Component&>(*e.comp), Arg{}); });
  }
  reap();
}

void Scheduler::reap() {
  if (entries_.size() < 32) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; }),
                   entries_.end());
    return;
  }
  auto live = std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead; });
  // A long list is compacted only when under half of it is live: of 40 entries, 19 live ones lead
  // to a sweep, 20 do not.
  if (static_cast<size_t>(live) * 2 < entries_.size())
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; }),
                   entries_.end());
}

}  // namespace eng
