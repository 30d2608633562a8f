// The decoder alone, Snipora's beside giflib's and, when built with it,
// Wuffs': the same files, interleaved repetitions, best of each. Times are
// the thread's processor time, which a machine shared with other work
// disturbs less than the clock. The summary gives each reader's best time
// and Snipora's time over each peer's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/giflib_peer.h"
#include "bench/ours.h"
#include "bench/pictures.h"
#ifdef SNIPORA_WUFFS_PEER
#include "bench/decode_wuffs_peer.h"
#endif

namespace bench {
namespace {

constexpr uint32_t CONV_KB = 600;

struct DecodeCase {
  const char* name;
  Kind kind;
  bool interlaced;
};
constexpr DecodeCase CASES[] = {
    {"photo8", Kind::photo8, false}, {"photo8_interlaced", Kind::photo8, true},
    {"noise8", Kind::noise8, false}, {"photo4", Kind::photo4, false},
    {"photo1", Kind::photo1, false},
};
constexpr const char* READERS[] = {"ours", "giflib", "wuffs"};

int width = 4000, height = 3000;

// Each case's file, written once by giflib and read by every reader.
std::string file_of(const DecodeCase& c) {
  static std::map<std::string, std::string> written;
  auto it = written.find(c.name);
  if (it != written.end()) return it->second;
  char dos_name[16];
  std::snprintf(dos_name, sizeof dos_name, "D%zu.GIF", written.size());
  if (giflib_encode(work_dir + "/" + dos_name, make_picture(c.kind, width, height), c.interlaced) <
      0) {
    std::fprintf(stderr, "cannot write %s\n", dos_name);
    std::exit(1);
  }
  return written[c.name] = dos_name;
}

void decode(benchmark::State& state, DecodeCase c, int reader) {
  std::string dos_name = file_of(c);
  std::string host = work_dir + "/" + dos_name;
  if (reader == 0) boot_machine(work_dir, CONV_KB);
  for (auto _ : state) {
    long sum = -1;
    if (reader == 0) sum = ours_decode(dos_name.c_str());
    if (reader == 1) sum = giflib_decode(host);
#ifdef SNIPORA_WUFFS_PEER
    if (reader == 2) sum = wuffs_peer_decode(host.c_str());
#endif
    if (sum < 0) state.SkipWithError("the reader refused the file");
    benchmark::DoNotOptimize(sum);
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(width) * height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) failed = true;
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      std::string name = r.benchmark_name();
      // "decode/CASE/READER", without what the library appends.
      size_t cut = name.find('/', name.find('/', name.find('/') + 1) + 1);
      if (cut != std::string::npos) name.erase(cut);
      double s = r.cpu_accumulated_time / double(r.iterations);
      double& b = best[name];
      if (b == 0 || s < b) b = s;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nDecode, %d x %d, best of the repetitions (processor ms), Snipora over each peer:\n",
        width, height);
    std::printf("%-20s %9s %9s %9s %9s %9s\n", "picture", "ours", "giflib", "wuffs", "/giflib",
                "/wuffs");
    for (const DecodeCase& c : CASES) {
      double t[3];
      for (int i = 0; i < 3; ++i) t[i] = best[std::string("decode/") + c.name + "/" + READERS[i]];
      if (t[0] == 0) continue;
      std::printf("%-20s %9.2f", c.name, t[0] * 1e3);
      for (int i = 1; i < 3; ++i)
        t[i] > 0 ? std::printf(" %9.2f", t[i] * 1e3) : std::printf(" %9s", "-");
      for (int i = 1; i < 3; ++i)
        t[i] > 0 ? std::printf(" %9.2f", t[0] / t[i]) : std::printf(" %9s", "-");
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  std::map<std::string, double> best;
  bool failed = false;
};

}  // namespace
}  // namespace bench

// `--small` decodes 400 x 300 pictures (the smoke run in the test suite),
// `--size=WxH` pictures of that size. By default every case runs seven
// times, interleaved.
int main(int argc, char** argv) {
  auto own = [](const char* arg) {
    if (std::strcmp(arg, "--small") == 0) {
      bench::width = 400;
      bench::height = 300;
      return true;
    }
    return std::sscanf(arg, "--size=%dx%d", &bench::width, &bench::height) == 2;
  };
  if (!bench::start_run(argc, argv, 7, "snipora-decode", own)) return 1;
  for (const bench::DecodeCase& c : bench::CASES)
    for (int reader = 0; reader < 3; ++reader) {
#ifndef SNIPORA_WUFFS_PEER
      if (reader == 2) continue;
#endif
      std::string name = std::string("decode/") + c.name + "/" + bench::READERS[reader];
      benchmark::RegisterBenchmark(name.c_str(), bench::decode, c, reader)
          ->Unit(benchmark::kMillisecond);
    }
  bench::Summary summary;
  bench::finish_run(&summary);
  return summary.failed ? 1 : 0;
}
