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

// cpack -G DEB: the package holds the program, the window module, the assets, the desktop
// entry, the icon and the metainfo (both valid); unpacked into a folder it runs from anywhere
// and keeps its saves in the XDG data dir.
TEST(Package, TheDebInstallsAndRunsFromAnyDirectoryWithSavesInTheXdgDataDir) {
  HOPRUSH_NEEDS_PROCESSES();
  test::TempDir tmp{"package"};
  const fs::path out = tmp.path() / "out", root = tmp.path() / "root", log = tmp.path() / "log.txt";
  Out pack = sh("cpack -G DEB --config " + std::string(HOPRUSH_BUILD_DIR) + "/CPackConfig.cmake -B " + out.string(), log);
  ASSERT_EQ(pack.status, 0) << pack.text;
  fs::path deb;
  for (auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << pack.text;

  Out info = sh("dpkg-deb -f " + deb.string() + " Package Section Depends", log);
  ASSERT_EQ(info.status, 0) << info.text;
  EXPECT_NE(info.text.find("Package: hoprush"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find("Section: games"), std::string::npos) << info.text;
#ifdef HOPRUSH_HAS_WINDOW
  EXPECT_NE(info.text.find("libsdl2"), std::string::npos) << info.text;  // read off the window module
#endif
  EXPECT_NE(info.text.find("fonts-dejavu-core"), std::string::npos) << info.text;

  Out x = sh("dpkg-deb -x " + deb.string() + " " + root.string(), log);
  ASSERT_EQ(x.status, 0) << x.text;
  const fs::path usr = root / "usr", assets = usr / "share/hoprush/assets";
  const fs::path desktop = usr / "share/applications/hoprush.desktop",
                 metainfo = usr / "share/metainfo/org.hoprush.HopRush.metainfo.xml";
  for (fs::path f : {usr / "bin/hoprush", assets / "scenes/01-level1.json", desktop, metainfo,
                     usr / "share/icons/hicolor/scalable/apps/hoprush.svg"})
    EXPECT_TRUE(fs::exists(f)) << f;
#ifdef HOPRUSH_HAS_WINDOW
  EXPECT_TRUE(fs::exists(usr / "lib/hoprush/libhoprush_window.so"));
#endif

  Out d = sh("desktop-file-validate " + desktop.string(), log);
  EXPECT_EQ(d.status, 0) << d.text;
  Out m = sh("appstreamcli validate --no-net " + metainfo.string(), log);
  EXPECT_EQ(m.status, 0) << m.text;

  // From another directory, with nothing pointing it at the source tree: the package's own
  // assets, and the saves in $XDG_DATA_HOME/hoprush (else ~/.local/share/hoprush).
  const fs::path xdg = tmp.path() / "xdg", home = tmp.path() / "home";
  fs::create_directories(home);
  const std::string bin = "cd / && env -u HOPRUSH_ASSETS -u XDG_DATA_HOME HOME=" + home.string() + " ";
  Out check = sh(bin + (usr / "bin/hoprush").string() + " check", log);
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_NE(check.text.find((assets / "scenes/01-level1.json").string() + ": ok"), std::string::npos) << check.text;
  Out run = sh(bin + "XDG_DATA_HOME=" + xdg.string() + " " + (usr / "bin/hoprush").string() +
                   " run --headless --scene 1 --until 1 --offline",
               log);
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_TRUE(fs::exists(xdg / "hoprush/prefs.sqlite3"));
  Out run2 = sh(bin + (usr / "bin/hoprush").string() + " run --headless --scene 1 --until 1 --offline", log);
  EXPECT_EQ(run2.status, 0) << run2.text;
  EXPECT_TRUE(fs::exists(home / ".local/share/hoprush/prefs.sqlite3"));
}

}  // namespace
