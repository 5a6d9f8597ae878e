// Many headless plays of the courses at once: a course's scripted solution under many seeds
// and with its whole timing shifted, and the naive hold-and-leap player, each run as its own
// `hoprush run --headless` process on a few worker threads. Used by the level check test and
// by its bench.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace levelruns {

namespace fs = std::filesystem;

struct ScriptLine {
  double t = 0;
  std::string command;
};

// A script's timed lines (comments and blank lines left out); throws on a line without a time.
inline std::vector<ScriptLine> read_script(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<ScriptLine> out;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos || line[a] == '#') continue;
    std::istringstream ls(line.substr(a));
    ScriptLine l;
    if (!(ls >> l.t)) throw std::runtime_error(file.string() + ": line " + std::to_string(n) + ": no time");
    std::getline(ls >> std::ws, l.command);
    out.push_back(l);
  }
  return out;
}

// The same presses and releases `shift` seconds earlier (< 0) or later; the run's end stays put.
inline void write_script(const std::vector<ScriptLine>& lines, double shift, const fs::path& file) {
  std::ofstream out(file);
  for (const auto& l : lines) {
    double t = l.command == "quit" ? l.t : std::max(0.0, l.t + shift);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f ", t);
    out << buf << l.command << "\n";
  }
}

// The naive player: holds from the count-down's end, leaping at each platform as soon as it can
// (a press every quarter second keeps the run going and leaps wherever a leap is possible).
inline std::vector<ScriptLine> naive_script(double until) {
  std::vector<ScriptLine> out;
  for (double t = 4.1; t < until - 0.5; t += 0.25) out.push_back({t, "call PlayerMover.Button_Down"});
  out.push_back({until, "quit"});
  return out;
}

struct Job {
  int scene = 1;
  unsigned seed = 1;
  fs::path script;
  double until = 0;  // 0: the script's end
};

struct Outcome {
  int status = -1;
  int completed_writes = 0;  // "CompletedLeves" writes
  bool danced = false;       // a finish dance started
  int hits = 0;              // hurdle and zombie hits
  std::string what;          // a few words for a failure message
  bool finished() const { return status == 0 && completed_writes == 1 && danced; }
};

inline Outcome read_trace(const fs::path& trace, int status) {
  Outcome o;
  o.status = status;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_discarded()) continue;
    const std::string ev = e.value("ev", "");
    if (ev == "pref" && e.value("key", "") == "CompletedLeves") ++o.completed_writes;
    if (ev == "anim" && e.value("clip", "").rfind("dance", 0) == 0) o.danced = true;
    if (ev == "sound") {
      std::string clip = e.value("clip", "");
      if (clip.rfind("hurdle_hit", 0) == 0 || clip.rfind("zombie_attack", 0) == 0) ++o.hits;
    }
    if (ev == "end" && e.contains("game") && e["game"].contains("index"))
      o.what = "ended on segment " + e["game"]["index"].dump();
  }
  o.what += ", " + std::to_string(o.hits) + " hits, " + std::to_string(o.completed_writes) + " completions";
  return o;
}

inline int spawn_and_wait(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  if (waitpid(pid, &st, 0) < 0) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs every job with `workers` processes at a time, each in a data folder of its own that
// starts from `base_data` (a saved store), and returns the outcomes in the jobs' order.
inline std::vector<Outcome> run_all(const std::string& binary, const fs::path& base_data, const fs::path& work,
                                    const std::vector<Job>& jobs, unsigned workers) {
  std::vector<Outcome> out(jobs.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      const Job& j = jobs[i];
      fs::path dir = work / ("run" + std::to_string(i));
      std::error_code ec;
      fs::remove_all(dir, ec);
      fs::create_directories(dir);
      fs::copy_file(base_data / "prefs.sqlite3", dir / "prefs.sqlite3", fs::copy_options::overwrite_existing, ec);
      std::vector<std::string> args{binary, "run", "--headless", "--offline", "--scene", std::to_string(j.scene),
                                    "--seed", std::to_string(j.seed), "--script", j.script.string(),
                                    "--data-dir", dir.string(), "--trace", (dir / "trace.jsonl").string()};
      if (j.until > 0) {
        args.push_back("--until");
        args.push_back(std::to_string(j.until));
      }
      int status = spawn_and_wait(args);
      out[i] = read_trace(dir / "trace.jsonl", status);
      fs::remove_all(dir, ec);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < std::max(1u, workers); ++w) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  return out;
}

// A store that has seen the tutorial (level 1 then starts straight after the count-down).
inline void make_base_data(const std::string& binary, const fs::path& dir) {
  fs::create_directories(dir);
  spawn_and_wait({binary, "prefs", "set", "FirstTime", "1", "--data-dir", dir.string()});
}

}  // namespace levelruns
