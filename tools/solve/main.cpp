// hoprush-solve: the level designers' solver. Plays a course headless in this program (the
// game library, thousands of simulated seconds a second), searches when to leap, hop, stop
// and run again, and prints a winning script in the scripts' format with, for each input, the
// window in which it may move alone and the run still wins; then the course's figures: win
// rates under human timing noise, inputs per second, the longest wait on a platform, and
// whether naive play wins. `--check` turns the figures into a pass or a failure.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/log/log.h"
#include "tools/solve/play_pool.h"

namespace solve {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kMinWindow = 0.150;

struct Settings {
  int scene = 1;
  unsigned seed = 1;
  int trials = 40;
  size_t budget = 8000;  // plays the search may spend before it gives up
  bool verbose = false;
};

// ---------------------------------------------------------------------------------------------
// The search. The reacting player (course_play.h) leaps off each platform a set wait after
// touching it and runs; where a play fails (a hit, a fall), the search tries the fixes a player
// would: leap later or sooner, hop some time before the trouble, or stop and run again after a
// while. Each fix is tried over a grid of times; the grid values that get the runner past the
// trouble form runs, and the fix taken is the middle of the longest run (the widest window),
// so that the script found is also the most forgiving one nearby. No fix: undo the last one and
// take its next best.

struct Candidate {
  Plan plan;
  double width = 0;  // seconds of the grid run it is the middle of
  int inputs = 0;    // inputs it adds (fewer is better for the same width)
};

class Search {
 public:
  Search(PlayPool& pool, const Settings& s) : pool_(pool), s_(s) {}

  bool run(Outcome& best) {
    Plan start;
    start.waits.assign(32, 0.4);
    start.actions.assign(32, {});
    struct Level {
      std::vector<Candidate> alternatives;
      size_t next = 0;
    };
    std::vector<Level> stack;
    Plan plan = start;
    for (int steps = 0; steps < 400 && pool_.plays() < s_.budget; ++steps) {
      Outcome r = one(plan);
      if (r.won) {
        best = r;
        return true;
      }
      if (s_.verbose)
        std::fprintf(stderr, "  fails in segment %d at x %.1f, t %.2f (%s); %zu plays so far\n", r.index, r.x, r.end_t,
                     r.hit ? "hit" : r.fell ? "fell" : "stalled", pool_.plays());
      std::vector<Candidate> fixes = fixes_for(plan, r);
      if (!fixes.empty()) {
        stack.push_back({std::move(fixes), 0});
      }
      // Take the next alternative of the deepest decision that has one left.
      while (!stack.empty() && stack.back().next >= stack.back().alternatives.size()) stack.pop_back();
      if (stack.empty()) return false;
      plan = stack.back().alternatives[stack.back().next++].plan;
    }
    return false;
  }

 private:
  Outcome one(const Plan& p) {
    Job j;
    j.scene = s_.scene;
    j.seed = s_.seed;
    j.reacting = true;
    j.plan = p;
    return pool_.run({j})[0];
  }

  // Grid runs: indexes of passing values grouped into runs of neighbours.
  static void runs_of(const std::vector<bool>& pass, double step, int inputs, const std::vector<Plan>& plans,
                      std::vector<Candidate>& out) {
    for (size_t i = 0; i < pass.size();) {
      if (!pass[i]) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j + 1 < pass.size() && pass[j + 1]) ++j;
      out.push_back({plans[(i + j) / 2], static_cast<double>(j - i + 1) * step, inputs});
      i = j + 1;
    }
  }

  std::vector<Candidate> fixes_for(const Plan& plan, const Outcome& r) {
    const int k = r.index;
    if (k >= static_cast<int>(plan.waits.size())) return {};
    const double leap = k < static_cast<int>(r.leaps.size()) ? r.leaps[k] : -1;
    // A fix must carry the runner well past the trouble: three units on, or into the next segment.
    const double bar = r.progress() + 3.0;
    std::vector<std::pair<std::vector<Plan>, std::pair<double, int>>> families;  // plans, (step, inputs)

    // Leap off this platform after another wait (no new input).
    {
      std::vector<Plan> ps;
      for (double w = 0.0; w <= 4.0 + 1e-9; w += 0.1) {
        Plan p = plan;
        p.waits[k] = w;
        p.actions[k].clear();  // the runway's fixes were timed from the old leap
        ps.push_back(p);
      }
      families.push_back({ps, {0.1, 0}});
    }
    if (leap >= 0 && r.end_t > leap + 0.3) {
      const double rel = r.end_t - leap;
      const auto& acts = plan.actions[k];
      double after = 0.2;  // a new action comes after the ones already planned
      if (!acts.empty()) after = acts.back().at + (acts.back().kind == Action::Hop ? 1.1 : acts.back().dur + 0.4);
      // Hop some time before the trouble.
      std::vector<Plan> hops;
      for (double d = 1.5; d >= 0.1 - 1e-9; d -= 0.1) {
        Plan p = plan;
        double at = rel - d;
        if (at < after) continue;
        p.actions[k].push_back({Action::Hop, at, 0});
        hops.push_back(p);
      }
      if (!hops.empty()) families.push_back({hops, {0.1, 3}});
      // Stop short of it and run again after a while.
      for (double d : {0.3, 0.8, 1.4}) {
        double at = rel - d;
        if (at < after) continue;
        std::vector<Plan> stops;
        for (double dur = 0.2; dur <= 4.0 + 1e-9; dur += 0.2) {
          Plan p = plan;
          p.actions[k].push_back({Action::Stop, at, dur});
          stops.push_back(p);
        }
        families.push_back({stops, {0.2, 2}});
      }
    }
    // Every play of every family at once.
    std::vector<Job> jobs;
    for (auto& f : families)
      for (auto& p : f.first) {
        Job j;
        j.scene = s_.scene;
        j.seed = s_.seed;
        j.reacting = true;
        j.plan = p;
        jobs.push_back(j);
      }
    std::vector<Outcome> out = pool_.run(jobs);
    std::vector<Candidate> cands;
    size_t at = 0;
    for (auto& f : families) {
      std::vector<bool> pass;
      for (size_t i = 0; i < f.first.size(); ++i, ++at) pass.push_back(out[at].progress() >= bar);
      runs_of(pass, f.second.first, f.second.second, f.first, cands);
    }
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
      if (std::abs(a.width - b.width) > 1e-9) return a.width > b.width;
      return a.inputs < b.inputs;
    });
    if (cands.size() > 4) cands.resize(4);
    return cands;
  }

  PlayPool& pool_;
  const Settings& s_;
};

// ---------------------------------------------------------------------------------------------
// Figures of a fixed script.

Job fixed(const Settings& s, std::vector<Input> in, unsigned seed) {
  Job j;
  j.scene = s.scene;
  j.seed = seed;
  j.inputs = std::move(in);
  return j;
}

struct Window {
  double early = 0, late = 0;  // how far the input may move alone, each way (seconds, >= 0)
  double width() const { return early + late; }
};

// Moves each input alone, a frame at a time, both ways until the run fails, up to half a
// second each way: a window that wide is told as "1000+ ms" (the figure that matters is the
// narrowest, and every play of a wide window is a whole won run).
constexpr int kWindowFrames = 30;
std::vector<Window> windows(PlayPool& pool, const Settings& s, const std::vector<Input>& in) {
  const int limit = kWindowFrames, batch = 6;
  std::vector<Window> w(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    for (int dir : {-1, 1}) {
      int ok = 0;
      for (int from = 1; from <= limit && ok == from - 1; from += batch) {
        std::vector<Job> jobs;
        for (int f = from; f < from + batch && f <= limit; ++f) {
          std::vector<Input> moved = in;
          moved[i].t += dir * f * kFrame;
          if (moved[i].t < 0) break;
          jobs.push_back(fixed(s, moved, s.seed));
        }
        if (jobs.empty()) break;
        auto out = pool.run(jobs);
        for (size_t j = 0; j < out.size() && out[j].won; ++j) ok = from + static_cast<int>(j);
        if (ok < from - 1 + static_cast<int>(out.size())) break;
      }
      (dir < 0 ? w[i].early : w[i].late) = ok * kFrame;
    }
  }
  return w;
}

// Wins out of `trials` plays with every input moved by Gaussian noise of `sigma` seconds
// (trial n: the noise's and the game's seed n).
int noise_wins(PlayPool& pool, const Settings& s, const std::vector<Input>& in, double sigma) {
  std::vector<Job> jobs;
  for (int n = 1; n <= s.trials; ++n) {
    std::mt19937 rng(static_cast<unsigned>(n) * 7919u + static_cast<unsigned>(sigma * 1000));
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<Input> moved = in;
    for (auto& m : moved) m.t = std::max(0.0, m.t + noise(rng));
    jobs.push_back(fixed(s, moved, static_cast<unsigned>(n)));
  }
  int wins = 0;
  for (auto& o : pool.run(jobs)) wins += o.won;
  return wins;
}

// Naive players: holding and leaping at each platform (a press every quarter second); holding
// and tapping jump every k seconds, pressing again after each hop; random tapping. Returns a
// description of the first that wins, empty when none does.
std::string naive_wins(PlayPool& pool, const Settings& s) {
  std::vector<std::pair<std::string, std::vector<Input>>> players;
  {
    std::vector<Input> in;
    for (double t = 4.1; t < 150; t += 0.25) in.push_back({t, Input::Down}), in.push_back({t + 0.05, Input::Up});
    players.push_back({"holding and leaping at each platform", in});
  }
  for (double k : {1.2, 1.5, 2.0, 2.5, 3.0}) {
    std::vector<Input> in{{4.1, Input::Down}};
    for (double t = 4.1 + k; t < 150; t += k) {
      in.push_back({t, Input::Jump});
      in.push_back({t + 0.9, Input::Up});
      in.push_back({t + 1.0, Input::Down});
    }
    char name[64];
    std::snprintf(name, sizeof name, "holding and hopping every %.1f s", k);
    players.push_back({name, in});
  }
  for (unsigned r = 1; r <= 4; ++r) {
    std::mt19937 rng(r);
    std::exponential_distribution<double> gap(2.0);
    std::uniform_real_distribution<double> coin(0, 1);
    std::vector<Input> in;
    bool held = false;
    for (double t = 4.1; t < 150; t += 0.05 + gap(rng)) {
      if (!held) in.push_back({t, Input::Down}), held = true;
      else if (coin(rng) < 0.5) in.push_back({t, Input::Jump});
      else in.push_back({t, Input::Up}), held = false;
    }
    players.push_back({"random tapping " + std::to_string(r), in});
  }
  std::vector<Job> jobs;
  for (auto& p : players)
    for (unsigned seed : {1u, 2u, 3u}) {
      Job j = fixed(s, p.second, seed);
      j.until = 150;
      jobs.push_back(j);
    }
  auto out = pool.run(jobs);
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i].won) return players[i / 3].first + " (seed " + std::to_string(i % 3 + 1) + ")";
  return "";
}

std::string kind_text(Input::Kind k) {
  switch (k) {
    case Input::Down:
    case Input::CallDown: return "press";
    case Input::Up:
    case Input::CallUp: return "release";
    default: return "jump";
  }
}

struct Figures {
  bool won = false;
  int wins60 = 0, wins100 = 0, trials = 0;
  double narrowest = 0;
  size_t narrowest_input = 0;
  double ips = 0, longest_wait = 0;
  size_t longest_wait_platform = 0;
  std::string naive;
};

// Moves each input to the middle of its window where the run still wins there: the script
// found then leaves a person the most room on both sides.
std::vector<Input> centred(PlayPool& pool, const Settings& s, std::vector<Input> in) {
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Window> w = windows(pool, s, in);
    for (size_t i = 0; i < in.size(); ++i) {
      const double shift = (w[i].late - w[i].early) / 2;
      if (std::abs(shift) < 2 * kFrame) continue;
      std::vector<Input> moved = in;
      moved[i].t += shift;
      if (pool.run({fixed(s, moved, s.seed)})[0].won) in = moved;
    }
  }
  return in;
}

int run(const Settings& s, unsigned workers, const std::string& script, bool check, bool naive, bool quiet,
        bool search_too, const std::string& figures) {
  PlayPool pool(workers);
  if (!script.empty() && search_too) {
    // The course itself must be winnable by the search, whatever the script says.
    Search search(pool, s);
    Outcome found;
    if (!search.run(found)) {
      std::cout << "level " << s.scene << ": FAIL: no search wins it (" << pool.plays() << " plays)\n";
      return 1;
    }
    std::cout << (quiet ? "" : "# ") << "level " << s.scene << ": a search wins it in " << pool.plays() << " plays\n";
  }
  std::vector<Input> in;
  double end = 0;
  std::string heading;
  if (!script.empty()) {
    std::string err;
    if (!read_inputs(script, in, err)) {
      std::cerr << "hoprush-solve: " << err << "\n";
      return 2;
    }
    heading = "# " + script + "\n";
  } else {
    Search search(pool, s);
    Outcome best;
    if (!search.run(best)) {
      std::cout << "level " << s.scene << ": no winning play found (" << pool.plays() << " plays)\n";
      return 1;
    }
    in = centred(pool, s, best.inputs);
    heading = "# found by hoprush-solve --scene " + std::to_string(s.scene) + " --seed " + std::to_string(s.seed) +
              " in " + std::to_string(pool.plays()) + " plays\n";
  }
  Outcome base = pool.run({fixed(s, in, s.seed)})[0];
  Figures f;
  f.won = base.won;
  if (!f.won) {
    std::cout << "level " << s.scene << ": the script does not win with seed " << s.seed << " (ends in segment "
              << base.index << " at x " << base.x << ", t " << base.end_t << ")\n";
    return 1;
  }
  end = base.end_t;
  std::vector<Window> w = windows(pool, s, in);
  f.narrowest = 1e9;
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i].width() < f.narrowest) f.narrowest = w[i].width(), f.narrowest_input = i;
  f.trials = s.trials;
  f.wins60 = noise_wins(pool, s, in, 0.060);
  f.wins100 = noise_wins(pool, s, in, 0.100);
  const double start = base.touchdowns.empty() ? 4.0 : base.touchdowns[0];
  f.ips = static_cast<double>(in.size()) / std::max(1.0, end - start);
  for (size_t k = 0; k < base.touchdowns.size(); ++k)
    if (base.touchdowns[k] >= 0 && base.leaps[k] >= 0 && base.leaps[k] - base.touchdowns[k] > f.longest_wait) {
      f.longest_wait = base.leaps[k] - base.touchdowns[k];
      f.longest_wait_platform = k;
    }
  if (naive) f.naive = naive_wins(pool, s);
  if (s.verbose)
    for (size_t k = 0; k < base.touchdowns.size(); ++k)
      std::fprintf(stderr, "  platform %zu: stood on it at %.2f s, leapt at %.2f s\n", k, base.touchdowns[k], base.leaps[k]);

  if (!quiet) {
    // The script, each input with its window as a comment line above it.
    std::ostringstream body;
    body << heading;
    char buf[160];
    for (size_t i = 0; i < in.size(); ++i) {
      const bool capped = w[i].early >= kWindowFrames * kFrame - 1e-9 || w[i].late >= kWindowFrames * kFrame - 1e-9;
      std::snprintf(buf, sizeof buf, "# window %.0f%s ms: %.2f .. %.2f s\n", w[i].width() * 1000, capped ? "+" : "",
                    in[i].t - w[i].early, in[i].t + w[i].late);
      body << buf << script_line(in[i]);
    }
    body << script_text({}, end + 3, "");  // the quit line
    std::cout << body.str();
  }
  char line[400];
  std::snprintf(line, sizeof line,
                "level %d: win %d %% at sigma 60 ms, %d %% at sigma 100 ms (%d trials); narrowest window %.0f ms "
                "(input %zu, %s at %.2f s); %.2f inputs/s; longest wait on a platform %.1f s (platform %zu)%s%s\n",
                s.scene, f.wins60 * 100 / f.trials, f.wins100 * 100 / f.trials, f.trials, f.narrowest * 1000,
                f.narrowest_input + 1, kind_text(in[f.narrowest_input].kind).c_str(), in[f.narrowest_input].t, f.ips,
                f.longest_wait, f.longest_wait_platform, naive ? (f.naive.empty() ? "; no naive play wins" : "; naive play wins: ") : "",
                f.naive.c_str());
  std::cout << (quiet ? "" : "# ") << line;
  if (!figures.empty()) {
    std::ofstream out(figures);
    out << "level " << s.scene << " trials " << f.trials << " sigma60 " << f.wins60 << " sigma100 " << f.wins100
        << " narrowest_ms " << std::lround(f.narrowest * 1000) << "\n";
    if (!out) {
      std::cerr << "hoprush-solve: --figures " << figures << ": cannot be written\n";
      return 2;
    }
  }
  if (check) {
    bool ok = true;
    if (f.narrowest + 1e-9 < kMinWindow) {
      std::cout << "level " << s.scene << ": FAIL: input " << f.narrowest_input + 1 << " ("
                << kind_text(in[f.narrowest_input].kind) << " at " << in[f.narrowest_input].t << " s) has a window of "
                << std::lround(f.narrowest * 1000) << " ms, under " << std::lround(kMinWindow * 1000) << " ms\n";
      ok = false;
    }
    if (!f.naive.empty()) {
      std::cout << "level " << s.scene << ": FAIL: naive play wins: " << f.naive << "\n";
      ok = false;
    }
    return ok ? 0 : 1;
  }
  return 0;
}

// The campaign must rise: reads the figures files of levels 1 to 12 in `dir` (written by
// --figures) and checks the win rates at sigma 100 ms: level 1 at least 85 %, level 12 at most
// 50 %, and no level more than 10 points easier than the one before it.
int rising(const std::string& dir) {
  std::vector<int> rate(13, -1);
  for (int n = 1; n <= 12; ++n) {
    const std::string file = dir + "/level" + std::to_string(n) + ".txt";
    std::ifstream in(file);
    std::string word;
    int level = 0, trials = 0, w60 = 0, w100 = 0;
    if (!(in >> word >> level >> word >> trials >> word >> w60 >> word >> w100) || level != n || trials <= 0) {
      std::cerr << "hoprush-solve: " << file << ": no figures of level " << n << " (run hoprush-solve --figures)\n";
      return 2;
    }
    rate[n] = w100 * 100 / trials;
  }
  bool ok = true;
  std::cout << "win % at sigma 100 ms, levels 1-12:";
  for (int n = 1; n <= 12; ++n) std::cout << ' ' << rate[n];
  std::cout << "\n";
  if (rate[1] < 85) std::cout << "FAIL: level 1 is won " << rate[1] << " %, under 85 %\n", ok = false;
  if (rate[12] > 50) std::cout << "FAIL: level 12 is won " << rate[12] << " %, over 50 %\n", ok = false;
  for (int n = 2; n <= 12; ++n)
    if (rate[n] > rate[n - 1] + 10)
      std::cout << "FAIL: level " << n << " (" << rate[n] << " %) is more than 10 points easier than level " << n - 1
                << " (" << rate[n - 1] << " %)\n",
          ok = false;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace solve

int main(int argc, char** argv) {
  CLI::App cli{"hoprush-solve: searches a winning script for a course and measures how forgiving it is"};
  solve::Settings s;
  std::string script, assets;
  unsigned jobs = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  bool check = false, naive = false, quiet = false, search_too = false;
  std::string figures, rising_dir;
  auto* scene = cli.add_option("--scene", s.scene, "the level's build index (1-12)")->check(CLI::Range(1, 12));
  cli.add_option("--figures", figures, "also write the level's win rates and narrowest window to this file");
  cli.add_option("--rising", rising_dir,
                 "check that the campaign rises, from the --figures files level1.txt .. level12.txt in this folder")
      ->excludes(scene);
  cli.add_option("--seed", s.seed, "seed of the searched play and of the windows (zombie speeds)");
  cli.add_option("--script", script, "measure this script instead of searching one");
  cli.add_option("--trials", s.trials, "plays per noise level")->check(CLI::Range(1, 1000));
  cli.add_option("--jobs", jobs, "worker processes")->check(CLI::Range(1, 64));
  cli.add_option("--budget", s.budget, "plays the search may spend before it gives up")->check(CLI::Range(1, 10000000));
  cli.add_option("--assets", assets, "assets folder (default: the source tree's)");
  cli.add_flag("--naive", naive, "also play the naive players (holding and leaping, hopping every k s, random taps)");
  cli.add_flag("--check", check,
               "fail (exit 1) when the play does not win, an input's window is under 150 ms, or naive play wins (from "
               "level 3)");
  cli.add_flag("--search", search_too, "with --script: also search the course, which must be won");
  cli.add_flag("--quiet", quiet, "print the figures only, not the script");
  cli.add_flag("--verbose", s.verbose, "tell how the search goes");
  CLI11_PARSE(cli, argc, argv);
  if (!rising_dir.empty()) return solve::rising(rising_dir);
  if (!*scene) {
    std::cerr << "hoprush-solve: --scene is required (or --rising)\n";
    return 2;
  }
  if (check && s.scene >= 3) naive = true;
  eng::init_logging("", false);
  if (!assets.empty()) solve::set_assets(assets);
  try {
    return solve::run(s, jobs, script, check, naive, quiet, search_too, figures);
  } catch (const std::exception& e) {
    std::cerr << "hoprush-solve: " << e.what() << "\n";
    return 1;
  }
}
