// Whole-process figures of headless runs: the time from process start to the end of the first
// simulated frame (a run of --until 0, exit included: an upper bound), and the peak memory
// of a run with the course being played. Prints medians and percentiles; not a microbenchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_util.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
  double ms;
  long max_rss_kb;
};

Sample run(const std::vector<std::string>& args) {
  std::fflush(stdout);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run failed: %s\n", args[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), ru.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  std::string bin = argc > 1 ? argv[1] : HOPRUSH_BINARY_PATH;
  fs::path dir = fs::temp_directory_path() / ("hoprush-procbench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string data = (dir / "data").string();
  run({bin, "prefs", "set", "FirstTime", "1", "--data-dir", data});
  std::string script = (dir / "play.txt").string();
  std::ofstream(script) << "4.2 call PlayerMover.Button_Down\n9.8 call PlayerMover.Button_Down\n"
                           "15.5 call PlayerMover.Button_Down\n";

  std::vector<double> start;
  long rss_start = 0;
  for (int i = 0; i < 40; ++i) {
    Sample s = run({bin, "run", "--headless", "--scene", "1", "--until", "0", "--seed", "1", "--data-dir", data});
    start.push_back(s.ms);
    rss_start = std::max(rss_start, s.max_rss_kb);
  }
  std::printf("start to first frame (whole process, --until 0): median %.2f ms, p90 %.2f ms, max RSS %.1f MB\n",
              bench::percentile(start, 0.5), bench::percentile(start, 0.9), rss_start / 1024.0);

  Sample play = run({bin, "run", "--headless", "--scene", "1", "--script", script, "--until", "120", "--seed", "1",
                     "--data-dir", data});
  std::printf("120 s of scene 1 played through: %.1f ms wall (%.0f simulated s per s), peak RSS %.1f MB\n", play.ms,
              120.0 / (play.ms / 1000.0), play.max_rss_kb / 1024.0);
  fs::remove_all(dir);
  return 0;
}
