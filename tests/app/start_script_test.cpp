// The start script's demo without a display plays the first course to the finish on a data
// dir of its own (a player's saves and the first-play tutorial they have seen stay as they
// are) and ends with a plain summary, the log lines kept in the log file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(StartScript, TheHeadlessDemoLeavesThePlayersDataAlone) {
  test::TempDir tmp{"start"};
  fs::path home = tmp.path() / "home";
  fs::create_directories(home);
  const fs::path source = fs::path(HOPRUSH_SOURCE_ASSETS).parent_path();
  const fs::path bin_dir = fs::path(HOPRUSH_BINARY).parent_path();
  fs::path out = tmp.path() / "out.txt";
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + home.string() +
                    "' TMPDIR='" + tmp.path().string() + "' HOPRUSH_SKIP_BUILD=1 BUILD_DIR='" + bin_dir.string() +
                    "' '" + (source / "scripts" / "start.sh").string() + "' >'" + out.string() + "' 2>&1";
  int rc = std::system(cmd.c_str());
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << text.str();
  EXPECT_NE(text.str().find("No display here"), std::string::npos) << text.str();
  // It plays the first course to the finish and says so plainly; the log stays in its file.
  for (const char* line : {"Course:   1", "Time:     finished after", "Lives:    3 left of 3", "Diamonds: 3 paid",
                           "Cash:     10 paid"})
    EXPECT_NE(text.str().find(line), std::string::npos) << line << " missing in:\n" << text.str();
  EXPECT_EQ(text.str().find("levlessee"), std::string::npos) << "log lines on the screen:\n" << text.str();
  EXPECT_FALSE(fs::exists(home / ".local" / "share" / "hoprush")) << "the demo wrote into the player's data dir";
  for (auto& e : fs::directory_iterator(tmp.path()))
    EXPECT_EQ(e.path().filename().string().rfind("hoprush-demo", 0), std::string::npos) << "left behind: " << e.path();
}

}  // namespace
