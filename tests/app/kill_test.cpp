// Kills during saves and level completions: the game plays level 1 to its finish (which pays
// cash and diamonds in one frame) while `prefs set` writes a key of its own, and both are killed
// outright at a random moment. After every kill the store opens intact, holds every write whose
// `prefs set` had returned, and holds each completion's pay whole or not at all.
// HOPRUSH_KILLS sets the number of kills of the game (scripts/store-torture.sh runs 1,000).
#include <gtest/gtest.h>
#include <signal.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/store/preference_store.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test::spawn_hoprush;

struct Saved {
  int cash = 0, diamonds = 0;
  std::map<std::string, int> all_ints;
  std::string log;  // what opening it logged
};

// Opens the store as the next start of the game would, and reads it.
Saved open_and_read(const std::string& data) {
  std::ostringstream text;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("kill", std::make_shared<spdlog::sinks::ostream_sink_st>(text)));
  Saved s;
  {
    auto store = eng::open_sqlite_store(data + "/prefs.sqlite3");
    s.cash = store->get_int("Cash");
    s.diamonds = store->get_int("QuillbarDiamond");
    for (auto& [k, v] : store->all())
      if (auto* i = std::get_if<int32_t>(&v)) s.all_ints[k] = *i;
  }
  spdlog::set_default_logger(previous);
  s.log = text.str();
  return s;
}

int kills_wanted() {
  const char* e = std::getenv("HOPRUSH_KILLS");
  return e && *e ? std::atoi(e) : 40;
}

TEST(KillTest, NoCorruptStoreNoLostAcknowledgedWriteNoHalfPaidCompletion) {
  test::TempDir dir("kills");
  const std::string data = (dir.path() / "data").string();
  const std::string script = std::string(HOPRUSH_SCENARIOS) + "/level1_solution.txt";
  const std::vector<std::string> game = {"hoprush", "run",    "--headless", "--scene",    "1",
                                         "--seed",  "11",     "--script",   script,       "--data-dir",
                                         data};
  auto wait_for = [](pid_t p) {
    int st = 0;
    waitpid(p, &st, 0);
    return st;
  };
  ASSERT_EQ(wait_for(spawn_hoprush({"hoprush", "prefs", "set", "FirstTime", "1", "--data-dir", data})), 0);

  // One whole play shows what a completion pays and how long a play takes.
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_for(spawn_hoprush(game)), 0);
  const double play_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Saved base = open_and_read(data);
  const int pay_cash = base.cash, pay_diamonds = base.diamonds;
  ASSERT_GT(pay_cash, 0);
  ASSERT_GT(pay_diamonds, 0);

  std::mt19937 rng(1224);
  std::map<std::string, int> acknowledged;
  const int wanted = kills_wanted();
  int kills = 0, completions = 0, half_paid = 0, lost = 0, corrupt = 0, rounds = 0;
  // How long a play lasts changes with the machine's load: the kill moments follow the plays
  // that ended before their kill (a loaded machine slows them, an idle one speeds them up).
  double play_estimate = play_s;
  Saved before = base;
  while (kills < wanted && rounds < wanted * 20) {
    ++rounds;
    const std::string key = "Ack" + std::to_string(rounds);
    const auto started = std::chrono::steady_clock::now();
    pid_t g = spawn_hoprush(game);
    pid_t p = spawn_hoprush({"hoprush", "prefs", "set", key, std::to_string(rounds), "--data-dir", data});
    std::uniform_real_distribution<double> when(0.0, 1.3 * play_estimate);
    const auto kill_at = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(when(rng)));
    int gs = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < kill_at) {
      if (waitpid(g, &gs, WNOHANG) == g) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (ended) {
      const double lasted = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      play_estimate = 0.6 * play_estimate + 0.4 * lasted;
    } else {
      kill(g, SIGKILL);
      gs = wait_for(g);
    }
    kill(p, SIGKILL);
    int ps = wait_for(p);
    if (WIFSIGNALED(gs)) ++kills;
    if (WIFEXITED(ps) && WEXITSTATUS(ps) == 0) acknowledged[key] = rounds;

    Saved after = open_and_read(data);
    if (after.log.find("not a valid preference store") != std::string::npos) ++corrupt;
    const int dc = after.cash - before.cash, dd = after.diamonds - before.diamonds;
    const bool none = dc == 0 && dd == 0, whole = dc == pay_cash && dd == pay_diamonds;
    if (!none && !whole) {
      ++half_paid;
      ADD_FAILURE() << "round " << rounds << ": paid " << dc << " cash and " << dd << " diamonds";
    }
    if (whole) ++completions;
    for (const auto& [k, v] : acknowledged)
      if (!after.all_ints.count(k) || after.all_ints.at(k) != v) {
        ++lost;
        ADD_FAILURE() << "round " << rounds << ": acknowledged " << k << "=" << v << " is lost";
      }
    before = after;
    if (half_paid + lost + corrupt > 0) break;
  }
  for (auto& e : fs::directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
  EXPECT_EQ(corrupt, 0);
  EXPECT_EQ(kills, wanted) << "the game ended before the kill too often";
  EXPECT_GT(completions, 0) << "no kill fell after a completion: the moments miss the finish";
  std::printf("%d kills of the game (%d after the level had paid), %zu acknowledged writes: %d corrupt, "
              "%d lost, %d half-paid\n",
              kills, completions, acknowledged.size(), corrupt, lost, half_paid);
}

}  // namespace
