// Where the store's slow work (syncing the disk, backups) runs: a thread of its own, or the
// caller's loop on platforms without threads. The store only asks for work and waits for it.
#pragma once
#include <functional>
#include <memory>

namespace eng {

class StoreWorker {
 public:
  virtual ~StoreWorker() = default;
  // Asks for the work to run: after `delay` seconds (gathering later requests), or at once.
  virtual void request(double delay) = 0;
  // Called at the end of each frame; a loop worker runs due work here.
  virtual void poll() {}
  // Runs any requested work to its end before returning (nothing runs meanwhile).
  virtual void drain() = 0;
  // Stops for good after a last drain.
  virtual void stop() = 0;
};

// `work` runs on a thread of the worker's own, never two at a time.
std::unique_ptr<StoreWorker> make_thread_worker(std::function<void()> work);
// `work` runs inside poll() and drain(), on the caller's thread.
std::unique_ptr<StoreWorker> make_loop_worker(std::function<void()> work);

}  // namespace eng
