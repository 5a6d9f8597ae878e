/*
 * Spreads batches of plays over forked child processes, with one text line per job going down a
 * pipe and one line per outcome coming back up another. The lines carry no field names, so each
 * encoder and its decoder must list the same fields in the same order. In a batch, one thread per
 * worker draws job indexes from a shared counter and waits for each reply before sending the next
 * job. The children last as long as the pool and leave when their input pipe is closed.
 */
#include "tools/solve/play_pool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace solve {

namespace {

// Jobs and outcomes travel as one text line each: numbers separated by blanks, times with all
// their digits (a play must be the same in a worker as in this process).
void put_inputs(std::ostream& o, const std::vector<Input>& in) {
  o << ' ' << in.size();
  for (auto& i : in) o << ' ' << i.t << ' ' << static_cast<int>(i.kind);
}

void get_inputs(std::istream& in, std::vector<Input>& out) {
  size_t n = 0;
  in >> n;
  // An unreadable count gives an empty list; the stream stays failed, so the decoder's check at
  // the end still throws.
  out.resize(in ? n : 0);
  for (auto& i : out) {
    int k;
    in >> i.t >> k;
    i.kind = static_cast<Input::Kind>(k);
  }
}

std::string encode(const Job& j) {
  std::ostringstream o;
  // Seventeen significant digits bring a double back exactly, and the setting stays on the stream,
  // so it also covers the times put_inputs writes.
  o << std::setprecision(17) << j.scene << ' ' << j.seed << ' ' << j.reacting << ' ' << j.until;
  put_inputs(o, j.inputs);
  o << ' ' << j.plan.waits.size();
  for (double w : j.plan.waits) o << ' ' << w;
  o << ' ' << j.plan.actions.size();
  for (auto& seg : j.plan.actions) {
    // A runway with a single hop at 2.5 s becomes "1 0 2.5 0": count, kind, at, dur.
    o << ' ' << seg.size();
    for (auto& a : seg) o << ' ' << static_cast<int>(a.kind) << ' ' << a.at << ' ' << a.dur;
  }
  o << '\n';
  return o.str();
}

Job decode_job(const std::string& line) {
  std::istringstream in(line);
  Job j;
  size_t n;
  in >> j.scene >> j.seed >> j.reacting >> j.until;
  get_inputs(in, j.inputs);
  in >> n;
  j.plan.waits.resize(n);
  for (double& w : j.plan.waits) in >> w;
  in >> n;
  j.plan.actions.resize(n);
  for (auto& seg : j.plan.actions) {
    in >> n;
    seg.resize(n);
    for (auto& a : seg) {
      int k;
      in >> k >> a.at >> a.dur;
      a.kind = static_cast<Action::Kind>(k);
    }
  }
  if (!in) throw std::runtime_error("solver worker: a garbled job");
  return j;
}

std::string encode(const Outcome& r) {
  std::ostringstream o;
  o << std::setprecision(17) << r.won << ' ' << r.hit << ' ' << r.fell << ' ' << r.stalled << ' ' << r.end_t << ' '
    << r.index << ' ' << r.x;
  put_inputs(o, r.inputs);
  o << ' ' << r.touchdowns.size();
  // One count serves both lists, so leaps must hold an entry for each touchdown, -1 included.
  for (size_t i = 0; i < r.touchdowns.size(); ++i) o << ' ' << r.touchdowns[i] << ' ' << r.leaps[i];
  o << '\n';
  return o.str();
}

Outcome decode_outcome(const std::string& line) {
  std::istringstream in(line);
  Outcome r;
  size_t n;
  in >> r.won >> r.hit >> r.fell >> r.stalled >> r.end_t >> r.index >> r.x;
  get_inputs(in, r.inputs);
  in >> n;
  r.touchdowns.resize(n);
  r.leaps.resize(n);
  for (size_t i = 0; i < n; ++i) in >> r.touchdowns[i] >> r.leaps[i];
  if (!in) throw std::runtime_error("solver worker: a garbled outcome");
  return r;
}

bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // A pipe may take only part of the data, so the loop goes on from the first unsent byte.
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line from `fd` (without its newline); false at the end of the stream.
bool read_line(int fd, std::string& line, std::string& buf) {
  for (;;) {
    size_t nl = buf.find('\n');
    if (nl != std::string::npos) {
      line = buf.substr(0, nl);
      // Bytes after the newline stay in buf for the next call, so a caller must keep one buf per
      // descriptor: "ab\ncd" yields "ab" and leaves "cd".
      buf.erase(0, nl + 1);
      return true;
    }
    char tmp[65536];
    ssize_t n = ::read(fd, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf.append(tmp, static_cast<size_t>(n));
  }
}

// Leaves only through _exit, so the child never returns into its copy of the constructor's loop or
// runs the parent's exit handlers.
[[noreturn]] void worker_main(int in, int out) {
  std::string line, buf;
  while (read_line(in, line, buf)) {
    std::string reply;
    try {
      reply = encode(play(decode_job(line)));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hoprush-solve: %s\n", e.what());
      _exit(1);
    }
    if (!write_all(out, reply)) _exit(1);
  }
  _exit(0);
}

}  // namespace

PlayPool::PlayPool(unsigned workers) {
  if (workers <= 1) return;
  for (unsigned w = 0; w < workers; ++w) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("solver: cannot make a pipe for a worker");
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("solver: cannot start a worker process");
    if (pid == 0) {
      ::close(down[1]);
      ::close(up[0]);
      // An inherited write end would keep an earlier worker from seeing the end of its input while
      // this one lives.
      for (auto& o : workers_) {  // the earlier workers' ends are not this one's
        ::close(o.to);
        ::close(o.from);
      }
      worker_main(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    workers_.push_back({pid, down[1], up[0]});
  }
}

PlayPool::~PlayPool() {
  // Closing comes before waiting because a worker leaves its loop only at the end of its input.
  for (auto& w : workers_) ::close(w.to);
  for (auto& w : workers_) {
    int st;
    waitpid(w.pid, &st, 0);
    ::close(w.from);
  }
}

std::vector<Outcome> PlayPool::run(const std::vector<Job>& jobs) {
  std::vector<Outcome> out(jobs.size());
  plays_ += jobs.size();
  if (workers_.empty()) {
    for (size_t i = 0; i < jobs.size(); ++i) out[i] = play(jobs[i]);
    return out;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  // With two workers and three jobs, the threads take 0 and 1, and whichever is done first takes
  // 2. Each outcome goes to its job's own slot in the presized vector, which keeps the order
  // without a lock.
  auto feed = [&](Worker& w) {
    std::string buf, line;
    for (size_t i; !failed && (i = next.fetch_add(1)) < jobs.size();) {
      if (!write_all(w.to, encode(jobs[i])) || !read_line(w.from, line, buf)) {
        failed = true;
        return;
      }
      out[i] = decode_outcome(line);
    }
  };
  std::vector<std::thread> threads;
  for (auto& w : workers_) threads.emplace_back(feed, std::ref(w));
  // The threads hold references to locals of this call, so all are joined before it throws or
  // returns.
  for (auto& t : threads) t.join();
  if (failed) throw std::runtime_error("solver: a worker process failed");
  return out;
}

}  // namespace solve
