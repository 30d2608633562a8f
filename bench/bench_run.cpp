/*
 * Brackets a benchmark program's run: start_run prepares the library's arguments and the temporary
 * folder, the caller registers its cases, and finish_run runs them and deletes the folder.
 */
#include "bench/bench_run.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace bench {

std::string work_dir;

bool start_run(int argc, char** argv, int repetitions, const char* name,
               const std::function<bool(const char*)>& own) {
  // Static because the library keeps a pointer to argv[0] after Initialize returns.
  static std::vector<std::string> kept;
  kept = {argv[0], "--benchmark_repetitions=" + std::to_string(repetitions),
          "--benchmark_enable_random_interleaving=true"};
  for (int i = 1; i < argc; ++i)
    if (!own(argv[i])) kept.emplace_back(argv[i]);
  std::string folder = std::string("/tmp/") + name + "-XXXXXX";
  if (!::mkdtemp(folder.data())) return false;
  work_dir = folder;
  std::vector<char*> args;
  for (std::string& a : kept) args.push_back(a.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  // Initialize has removed the flags it knows and lowered n, so anything left after argv[0] is an
  // error.
  if (!benchmark::ReportUnrecognizedArguments(n, args.data())) return true;
  std::filesystem::remove_all(work_dir);
  return false;
}

void finish_run(benchmark::BenchmarkReporter* reporter) {
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(work_dir);
}

}  // namespace bench
