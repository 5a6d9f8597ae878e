/*
 * Runs one callback when its deadline comes, on a thread of its own or inside the caller's poll().
 * Requests merge into the single deadline `due_`, which a new request can only bring nearer, so a
 * burst of them costs one run. In the threaded worker `mu_` guards the deadline, the flags and the
 * run counter, and is let go while the callback runs, so a request made meanwhile leads to a
 * further run. drain() waits on that counter, and stop() drains what is pending before it ends the
 * thread.
 */
#include "platform/store/store_worker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace eng {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class ThreadWorker final : public StoreWorker {
 public:
  explicit ThreadWorker(std::function<void()> work) : work_(std::move(work)), thread_([this] { loop(); }) {}
  ~ThreadWorker() override { stop(); }

  void request(double delay) override {
    std::lock_guard lock(mu_);
    auto when = after(delay);
    // With a run due at 5.0, a request for 7.0 returns here, while one for 3.0 replaces the
    // deadline and wakes the thread to wait less.
    if (due_ && *due_ <= when) return;  // already coming as soon: no wake-up for the frame to pay
    due_ = when;
    cv_.notify_all();
  }

  void drain() override {
    std::unique_lock lock(mu_);
    if (!thread_.joinable()) return;
    // With `done_` at 4 and the worker idle, run 5 is enough. If a run is under way it will be
    // number 5, so the wait is for 6.
    uint64_t want = done_ + (running_ ? 2 : 1);  // a run already under way may predate the request
    due_ = Clock::now();
    cv_.notify_all();
    cv_.wait(lock, [&] { return done_ >= want || !thread_.joinable(); });
  }

  void stop() override {
    bool pending;
    {
      std::unique_lock lock(mu_);
      if (!thread_.joinable() || stopping_) return;
      pending = due_.has_value() || running_;
    }
    // Called with the lock released, since drain() takes `mu_` itself and the mutex is not
    // recursive.
    if (pending) drain();
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      cv_.notify_all();
    }
    thread_.join();
  }

 private:
  void loop() {
#ifdef __linux__
    // The frame comes first: sharing a core, the sync and the backups wait for it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
#endif
    std::unique_lock lock(mu_);
    for (;;) {
      if (stopping_) return;
      if (!due_) {
        cv_.wait(lock);
        continue;
      }
      if (Clock::now() < *due_) {
        cv_.wait_until(lock, *due_);
        // Back to the top after each wake-up: it may be spurious, a stop, or a nearer deadline.
        continue;
      }
      // Cleared before the work, so that a request made during the run sets a new deadline instead
      // of being wiped at the end.
      due_.reset();
      running_ = true;
      lock.unlock();
      work_();
      lock.lock();
      running_ = false;
      ++done_;
      cv_.notify_all();
    }
  }

  std::function<void()> work_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Clock::time_point> due_;
  bool running_ = false, stopping_ = false;
  uint64_t done_ = 0;
  std::thread thread_;  // last: starts once everything above is set up
};

class LoopWorker final : public StoreWorker {
 public:
  explicit LoopWorker(std::function<void()> work) : work_(std::move(work)) {}
  void request(double delay) override {
    auto when = after(delay);
    if (!due_ || when < *due_) due_ = when;
  }
  void poll() override {
    if (due_ && Clock::now() >= *due_) run();
  }
  void drain() override { run(); }
  void stop() override {
    // drain() here runs the work even when nothing was asked for, so the deadline is tested first.
    if (!stopped_ && due_) drain();
    stopped_ = true;
  }

 private:
  void run() {
    due_.reset();
    work_();
  }
  std::function<void()> work_;
  std::optional<Clock::time_point> due_;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<StoreWorker> make_thread_worker(std::function<void()> work) {
  return std::make_unique<ThreadWorker>(std::move(work));
}
std::unique_ptr<StoreWorker> make_loop_worker(std::function<void()> work) {
  return std::make_unique<LoopWorker>(std::move(work));
}

}  // namespace eng
