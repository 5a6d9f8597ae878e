/*
 * Drives RunLoop from prepare through begin, frame and finish with no window and no waiting.
 */
#include "app/headless.h"

#include "app/run_loop.h"

namespace app {

int run_headless(const CommonOptions& common, const HeadlessOptions& opts, bool process_ends) {
  RunOptions ro;
  ro.scene = opts.scene;
  ro.scene_set = opts.scene_set;
  ro.script = opts.script;
  ro.until = opts.until;
  ro.trace = opts.trace;
  ro.summary = opts.summary;
  ro.positions = opts.positions;
  ro.end_with_script = true;
  ro.default_until = 600.0;
  ro.poses_shown = false;  // nothing is drawn
  RunLoop loop(ro);
  if (!loop.prepare() || !loop.begin(common, true)) return loop.status();
  // Frames of exactly 1/60 s, the first one at t = 0.
  const double frame_dt = 1.0 / 60.0;
  // Time comes from the frame number, not a running sum, so rounding does not pile up: frame 600
  // falls at t = 10.
  for (uint64_t f = 0;; ++f)
    if (!loop.frame(static_cast<double>(f) * frame_dt, f == 0 ? 0.0 : frame_dt)) break;
  const int status = loop.finish();
  if (process_ends) loop.engine().leave_to_exit();
  return status;
}

}  // namespace app
