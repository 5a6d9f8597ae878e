// Tests that run the hoprush program as a process: its status and what it wrote, the text
// of a file, and JSON Lines (the trace) as a list.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct ProgramRun {
  int status;  // the exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// The whole text of a file ("" when it cannot be read).
inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `ENV hoprush ARGS` (ARGS as a shell would split them), stdout and stderr kept in
// files under `dir`.
inline ProgramRun run_hoprush(const std::string& args, const std::filesystem::path& dir, const std::string& env = "") {
  const std::filesystem::path out = dir / "out.txt", err = dir / "err.txt";
  const std::string cmd = env + " " + HOPRUSH_BINARY + " " + args + " >" + out.string() + " 2>" + err.string();
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_text(out), read_text(err)};
}

// Starts `hoprush ARGS...` (args[0] is the program's name) as a child process with its output
// thrown away; the caller waits for it (or kills it).
inline pid_t spawn_hoprush(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(HOPRUSH_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// Every non-empty line of `text` parsed as JSON.
inline std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// The start of a command line that runs what follows on an X server of its own (Xvfb, at a
// 720x1280 screen): xvfb-run's search for a free display starts at a number of this process's
// own, so that tests starting theirs at once do not race for the same one.
inline std::string own_x_server() {
  return "xvfb-run -a -n " + std::to_string(200 + ::getpid() % 4000) + " -s '-screen 0 720x1280x24'";
}

// A trace's events less the window's own log lines (its GL, its audio device, its start-up),
// which are no part of the game's run: what a window play and its headless replay share.
template <class Json>
std::vector<Json> game_events(const std::vector<Json>& trace) {
  std::vector<Json> out;
  for (const auto& ev : trace) {
    if (ev["ev"] == "log") {
      const std::string text = ev["text"];
      if (text.rfind("window ", 0) == 0 || text.rfind("first frame shown", 0) == 0 || text.rfind("audio", 0) == 0)
        continue;
    }
    out.push_back(ev);
  }
  return out;
}

}  // namespace test
