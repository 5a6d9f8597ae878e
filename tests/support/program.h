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

}  // namespace test
