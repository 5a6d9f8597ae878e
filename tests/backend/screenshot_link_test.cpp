// A screenshot whose file name is taken by a symbolic link: the picture is not written through
// it (the link's target is someone else's file), and the message says why.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "backend/screenshot.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(Screenshot, ASymlinkInThePicturesPlaceIsNotWrittenThrough) {
  test::TempDir tmp{"shot-link"};
  const fs::path theirs = tmp.path() / "theirs.txt", shot = tmp.path() / "ScreenShot-640X1136-0.png";
  std::ofstream(theirs) << "keep me\n";
  fs::create_symlink(theirs, shot);
  std::vector<uint8_t> px(4 * 2 * 2, 255);
  std::string err;
  EXPECT_FALSE(backend::write_png(shot.string(), px, 2, 2, err));
  EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
  EXPECT_EQ(test::read_text(theirs), "keep me\n");
}

}  // namespace
#endif
