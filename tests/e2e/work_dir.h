#pragma once
// A fresh working folder for one run of the station (its config.ini, the
// recording, the change log and the simulator's capture all land there), and
// the current directory switched into it for the run.

#include <filesystem>
#include <string>

namespace fbg::e2e {

class WorkDir {
 public:
  // Creates <temp>/<prefix>XXXXXX and makes it the current directory.
  // Throws StepFailed when either fails.
  explicit WorkDir(const std::string& prefix);
  // Returns to the previous directory; removes the folder unless Keep() was called.
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Leaves the folder behind for inspection (a failed run, or --keep).
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool keep_ = false;
};

// The whole file, or an empty string when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace fbg::e2e
