/*
 * Gives tests folders and small disks that disappear with their objects, and short helpers to
 * read, write and list files. SmallDisk mounts over the folder of its own TempDir, so the unmount
 * in its destructor body comes before the member removes the folder.
 */
#include "support/temp_dir.h"

#include <sys/mount.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable string and path_ is taken
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "snipora-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away its own rights to the folder, which would block the removal. The
  // error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

SmallDisk::SmallDisk(const std::string& size) {
  mounted_ = ::mount("snipora-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     ("size=" + size + ",mode=0755").c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files on the disk are still open.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

// A file that cannot be opened reads as empty.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
