// A temporary folder for a test, removed with everything in it afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A small file system of its own (tmpfs of `size`, "64k"), mounted on a
// fresh folder while it lives: a disk that really fills up, and inode
// numbers that start again. Only root may mount: mounted() says.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size);
  ~SmallDisk();
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> entries(const std::string& folder);

}  // namespace testing_support
