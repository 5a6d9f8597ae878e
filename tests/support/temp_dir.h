// A fresh folder under the system's temporary directory for one test, removed with all it
// holds when the test is done (whether it passed or not).
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test {

class TempDir {
 public:
  // `what` goes into the folder's name, to tell whose leftovers are whose.
  explicit TempDir(const std::string& what) {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("hoprush-" + what + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test
