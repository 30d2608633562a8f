// Replays files, or every file of the folders named, through the fuzz target:
// past findings stay fixed in ordinary builds without libFuzzer.
//   gifread_replay PATH... [--if-present PATH...]
// A path that does not exist, or a run with no file at all, fails; a path
// after --if-present that does not exist skips the run (status 77).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
constexpr int EXIT_SKIPPED = 77;

void replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  bool optional = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--if-present") == 0) {
      optional = true;
      continue;
    }
    std::filesystem::path path = argv[i];
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (std::filesystem::exists(path)) {
      files.push_back(path);
    } else if (optional) {
      std::printf("gifread_replay: skipped, %s is not there\n", argv[i]);
      return EXIT_SKIPPED;
    } else {
      std::fprintf(stderr, "gifread_replay: %s: no such file or folder\n", argv[i]);
      return 1;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "gifread_replay: no files to replay\n");
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) replay(file);
  std::printf("replayed %zu files\n", files.size());
  return 0;
}
