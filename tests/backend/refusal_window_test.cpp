// The window of a second copy of the game on the same data directory: it does not start, it
// says so on screen, and it ends with status 2 once the player has read it.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/picture.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(RefusedWindow, ASecondCopySaysOnScreenThatTheGameIsAlreadyRunning) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"refused"};
  const std::string data = (tmp.path() / "data").string();
  pid_t holder = test::spawn_hoprush({"hoprush", "run", "--headless", "--scene", "0", "--until", "100000", "--data-dir", data});
  bool held = false;
  for (int i = 0; i < 1500 && !held; ++i) {
    std::ifstream in(data + "/prefs.sqlite3.in-use");
    std::string pid;
    held = std::getline(in, pid) && pid == std::to_string(holder);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(held);

  // The second copy's window, looked at after it has had time to draw, then closed by a key;
  // on a display of its own, so that neither the picture nor the key meets another test's window.
  // The game's own status is written down by the script: xvfb-run's status also says whether
  // it could clean up after itself, which has nothing to do with the game.
  const fs::path shot = tmp.path() / "screen.png", err = tmp.path() / "err.txt", sh = tmp.path() / "second.sh",
                 status = tmp.path() / "status.txt";
  std::ofstream(sh) << "'" << HOPRUSH_BINARY << "' play --size 540x960 --data-dir '" << data << "' 2>'" << err.string()
                    << "' >/dev/null & P=$!\nsleep 2.5\nimport -window root '" << shot.string()
                    << "'\nxdotool key space\nwait $P\necho $? >'" << status.string() << "'\n";
  const std::string cmd = "xvfb-run -a -s '-screen 0 540x960x24' sh '" + sh.string() + "'";
  const int rc = std::system(cmd.c_str());
  kill(holder, SIGTERM);
  waitpid(holder, nullptr, 0);
  std::string game_status = test::read_text(status);
  while (!game_status.empty() && std::isspace(static_cast<unsigned char>(game_status.back()))) game_status.pop_back();
  EXPECT_EQ(game_status, "2") << "xvfb-run ended with " << rc;
  const std::string text = test::read_text(err);
  EXPECT_NE(text.find("already running"), std::string::npos) << text;

  // The panel in the middle of a dimmed screen: light there, dark at the top.
  test::Picture pic;
  ASSERT_TRUE(pic.load(shot));
  auto lum = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(pic.w) + static_cast<size_t>(x)) * 3;
    return pic.rgb[i] + pic.rgb[i + 1] + pic.rgb[i + 2];
  };
  EXPECT_LT(lum(pic.w / 2, 20), 150) << "the screen behind the message is dimmed";
  int light = 0;
  for (int x = pic.w / 8; x < pic.w * 7 / 8; ++x) light += lum(x, pic.h / 2 + 40) > 600;
  EXPECT_GT(light, pic.w / 3) << "the message's panel is in the middle of the screen";
}

}  // namespace
#endif
