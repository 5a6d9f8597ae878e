// cmake --install: the program installed under a prefix runs from there on its own assets and
// window module, with a desktop entry that starts it and names an installed icon.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/skips.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Out {
  int status;
  std::string text;
};

Out sh(const std::string& cmd, const fs::path& log) {
  int rc = std::system((cmd + " >" + log.string() + " 2>&1").c_str());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ss.str()};
}

TEST(Install, TheInstalledProgramRunsOnItsOwnAssetsAndWindowModule) {
  HOPRUSH_NEEDS_PROCESSES();
  test::TempDir tmp{"install"};
  const fs::path prefix = tmp.path() / "prefix", log = tmp.path() / "log.txt";
  Out inst = sh("cmake --install " + std::string(HOPRUSH_BUILD_DIR) + " --prefix " + prefix.string(), log);
  ASSERT_EQ(inst.status, 0) << inst.text;

  const fs::path assets = prefix / "share/hoprush/assets";
  for (fs::path f : {prefix / "bin/hoprush", assets / "scenes/01-level1.json", assets / "templates",
                     prefix / "share/applications/hoprush.desktop",
                     prefix / "share/icons/hicolor/scalable/apps/hoprush.svg"})
    EXPECT_TRUE(fs::exists(f)) << f;

  // Nothing points it at the source tree: it finds the assets under the prefix.
  const std::string bin = "env -u HOPRUSH_ASSETS " + (prefix / "bin/hoprush").string();
  Out check = sh(bin + " check", log);
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_NE(check.text.find((assets / "scenes/01-level1.json").string() + ": ok"), std::string::npos) << check.text;
  Out run = sh(bin + " run --headless --scene 1 --until 1 --offline --data-dir " + (tmp.path() / "data").string(), log);
  EXPECT_EQ(run.status, 0) << run.text;

#ifdef HOPRUSH_HAS_WINDOW
  EXPECT_TRUE(fs::exists(prefix / HOPRUSH_INSTALL_LIBDIR / "hoprush/libhoprush_window.so"));
  // The module loads from lib/hoprush: without a display it gets as far as looking for one.
  Out play = sh("env -u DISPLAY -u WAYLAND_DISPLAY " + bin + " play --data-dir " + (tmp.path() / "data").string(), log);
  EXPECT_EQ(play.status, 2);
  EXPECT_NE(play.text.find("no display"), std::string::npos) << play.text;
#endif

  // The desktop entry starts the installed program's window and names the installed icon.
  std::ifstream desk(prefix / "share/applications/hoprush.desktop");
  std::stringstream d;
  d << desk.rdbuf();
  EXPECT_NE(d.str().find("\nExec=hoprush play\n"), std::string::npos) << d.str();
  EXPECT_NE(d.str().find("\nIcon=hoprush\n"), std::string::npos) << d.str();
  EXPECT_NE(d.str().find("\nType=Application\n"), std::string::npos) << d.str();
}

}  // namespace
