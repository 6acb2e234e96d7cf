#pragma once

#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

  // Writes `bytes` to the file `name` in the directory and returns the file's full path.
  std::string writeFile(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};
