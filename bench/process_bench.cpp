// Whole-process figures of headless runs: the time from process start to the end of the first
// simulated frame (a run of --until 0, exit included: an upper bound), and the peak memory
// of a run playing the course's scripted solution to its end. Prints medians and percentiles; not a microbenchmark.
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
  // The course's scripted solution: every hurdle passed, the finish reached and danced at.
  std::string script = (fs::path(HOPRUSH_SOURCE_ASSETS).parent_path() / "tests" / "scenarios" / "level1_solution.txt").string();
  if (!fs::exists(script)) {
    std::fprintf(stderr, "no scripted solution at %s\n", script.c_str());
    return 1;
  }

  std::vector<double> start;
  long rss_start = 0;
  for (int i = 0; i < 40; ++i) {
    Sample s = run({bin, "run", "--headless", "--scene", "1", "--until", "0", "--seed", "1", "--data-dir", data});
    start.push_back(s.ms);
    rss_start = std::max(rss_start, s.max_rss_kb);
  }
  std::printf("start to first frame (whole process, --until 0): median %.2f ms, p90 %.2f ms, max RSS %.1f MB\n",
              bench::percentile(start, 0.5), bench::percentile(start, 0.9), rss_start / 1024.0);

  // The script ends the run itself (its last line quits); the trace's end event says when.
  const std::string trace = (dir / "play.jsonl").string();
  Sample play = run({bin, "run", "--headless", "--scene", "1", "--script", script, "--seed", "7", "--data-dir", data,
                     "--trace", trace});
  double simulated = 0;
  std::string lives = "?";
  {
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line))
      if (line.find("\"ev\":\"end\"") != std::string::npos) last = line;
    auto number_after = [&](const std::string& key) -> std::string {
      size_t at = last.find("\"" + key + "\":");
      if (at == std::string::npos) return "";
      at += key.size() + 3;
      size_t end = last.find_first_of(",}", at);
      return last.substr(at, end - at);
    };
    std::string t = number_after("t");
    if (t.empty()) {
      std::fprintf(stderr, "the play-through's trace has no end event\n");
      return 1;
    }
    simulated = std::stod(t);
    if (std::string l = number_after("lives"); !l.empty()) lives = l;
  }
  std::printf("scene 1's scripted solution played through (%.1f simulated s, %s lives at the end): %.1f ms wall "
              "(%.0f simulated s per s, start-up included), peak RSS %.1f MB\n",
              simulated, lives.c_str(), play.ms, simulated / (play.ms / 1000.0), play.max_rss_kb / 1024.0);
  fs::remove_all(dir);
  return 0;
}
