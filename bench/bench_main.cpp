// Snipora's codec, store, dither and whole program measured beside giflib,
// on the same files and pixels, in one run. The summary at the end gives
// each figure's best time, Mpixel/s and the ratio ours/giflib.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/giflib_peer.h"
#include "bench/ours.h"
#include "bench/pictures.h"

extern char** environ;

namespace bench {
namespace {

// Conventional memory for the cases that want the most of it, and for the
// EMS cases of the small mode, little enough that the picture goes to EMS.
constexpr uint32_t CONV_KB_MOST = 600;
constexpr uint32_t CONV_KB_SMALL_EMS = 64;

struct Sizes {
  int decode_w, decode_h;        // the decode cases
  int conv_w, conv_h;            // the largest picture the conventional store takes
  int ems_w, ems_h;              // a picture whose dither buffer still fits conventional memory
  int enc_small_w, enc_small_h;  // the two encode sizes
  int enc_large_w, enc_large_h;
  int run_w, run_h;  // the whole program's picture
  uint32_t ems_conv_kb;
};
constexpr Sizes FULL = {4000, 3000, 800,  600,  4000, 1000,        1000,
                        1000, 4000, 3000, 2000, 1500, CONV_KB_MOST};
constexpr Sizes SMALL = {
    400, 300, 200, 150, 400, 300, 100, 100, 400, 300, 400, 300, CONV_KB_SMALL_EMS};
Sizes sizes = FULL;

std::string work_dir;

std::string host_path(const std::string& dos_name) {
  return work_dir + "/" + dos_name;
}

// The input files, written once by giflib and shared by both readers.
struct InputFile {
  std::string dos_name;
  size_t pixels;
};
std::map<std::string, InputFile> inputs;

const InputFile& input(Kind kind, int w, int h, bool interlaced) {
  std::string key = std::string(kind_name(kind)) + (interlaced ? "i" : "") + "_" +
                    std::to_string(w) + "x" + std::to_string(h);
  auto it = inputs.find(key);
  if (it != inputs.end()) return it->second;
  std::string dos_name = "IN" + std::to_string(inputs.size()) + ".GIF";
  Picture p = make_picture(kind, w, h);
  if (giflib_encode(host_path(dos_name), p, interlaced) < 0) {
    std::fprintf(stderr, "cannot write %s\n", dos_name.c_str());
    std::exit(1);
  }
  return inputs[key] = InputFile{dos_name, p.pixel_count()};
}

void set_rate(benchmark::State& state, size_t pixels) {
  state.counters["Mpix/s"] =
      benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// --- decode -----------------------------------------------------------------

struct DecodeCase {
  const char* name;
  Kind kind;
  bool interlaced;
};
constexpr DecodeCase DECODE_CASES[] = {
    {"photo8", Kind::photo8, false}, {"photo8_interlaced", Kind::photo8, true},
    {"noise8", Kind::noise8, false}, {"photo4", Kind::photo4, false},
    {"photo1", Kind::photo1, false},
};

void decode_ours(benchmark::State& state, DecodeCase c) {
  const InputFile& f = input(c.kind, sizes.decode_w, sizes.decode_h, c.interlaced);
  boot_machine(work_dir, CONV_KB_MOST);
  for (auto _ : state)
    if (ours_decode(f.dos_name.c_str()) < 0) state.SkipWithError("the reader refused the file");
  set_rate(state, f.pixels);
}

void decode_giflib(benchmark::State& state, DecodeCase c) {
  const InputFile& f = input(c.kind, sizes.decode_w, sizes.decode_h, c.interlaced);
  for (auto _ : state)
    if (giflib_decode(host_path(f.dos_name)) < 0) state.SkipWithError("giflib refused the file");
  set_rate(state, f.pixels);
}

// --- store and dither -------------------------------------------------------

struct StoreCase {
  const char* name;
  bool ems;
};
constexpr StoreCase STORE_CASES[] = {{"conventional", false}, {"ems", true}};

const InputFile& store_input(StoreCase c) {
  return c.ems ? input(Kind::photo8, sizes.ems_w, sizes.ems_h, false)
               : input(Kind::photo8, sizes.conv_w, sizes.conv_h, false);
}

bool boot_for_store(benchmark::State& state, StoreCase c) {
  boot_machine(work_dir, c.ems ? sizes.ems_conv_kb : CONV_KB_MOST);
  StoreKind expected = c.ems ? StoreKind::ems : StoreKind::conventional;
  StoreKind got = ours_store(store_input(c).dos_name.c_str(), false);
  if (got == expected) return true;
  state.SkipWithError(got == StoreKind::failed ? "the store refused the picture"
                                               : "the picture went to the other store");
  return false;
}

void store_ours(benchmark::State& state, StoreCase c) {
  if (!boot_for_store(state, c)) return;
  const InputFile& f = store_input(c);
  for (auto _ : state) ours_store(f.dos_name.c_str(), false);
  set_rate(state, f.pixels);
}

void store_giflib(benchmark::State& state, StoreCase c) {
  const InputFile& f = store_input(c);
  for (auto _ : state) giflib_decode(host_path(f.dos_name));
  set_rate(state, f.pixels);
}

void dither_ours(benchmark::State& state, StoreCase c) {
  if (!boot_for_store(state, c)) return;
  const InputFile& f = store_input(c);
  ours_store(f.dos_name.c_str(), true);
  for (auto _ : state) ours_dither();
  ours_release();
  set_rate(state, f.pixels);
}

// --- encode -----------------------------------------------------------------

struct EncodeCase {
  const char* name;
  Kind kind;
  bool large;
};
constexpr EncodeCase ENCODE_CASES[] = {
    {"photo8_small", Kind::photo8, false}, {"photo4_small", Kind::photo4, false},
    {"photo1_small", Kind::photo1, false}, {"photo8_large", Kind::photo8, true},
    {"photo4_large", Kind::photo4, true},  {"photo1_large", Kind::photo1, true},
};

std::map<std::string, Picture> pictures;
const Picture& encode_picture(EncodeCase c) {
  int w = c.large ? sizes.enc_large_w : sizes.enc_small_w;
  int h = c.large ? sizes.enc_large_h : sizes.enc_small_h;
  auto it = pictures.find(c.name);
  if (it == pictures.end()) it = pictures.emplace(c.name, make_picture(c.kind, w, h)).first;
  return it->second;
}

void encode_ours(benchmark::State& state, EncodeCase c) {
  const Picture& p = encode_picture(c);
  boot_machine(work_dir, CONV_KB_MOST);
  long size = 0;
  for (auto _ : state) size = ours_encode("OUT.GIF", host_path("OUT.GIF"), p);
  if (size < 0) state.SkipWithError("gif_write failed");
  state.counters["bytes"] = double(size);
  set_rate(state, p.pixel_count());
}

void encode_giflib(benchmark::State& state, EncodeCase c) {
  const Picture& p = encode_picture(c);
  long size = 0;
  for (auto _ : state) size = giflib_encode(host_path("PEER.GIF"), p);
  if (size < 0) state.SkipWithError("giflib failed");
  state.counters["bytes"] = double(size);
  set_rate(state, p.pixel_count());
}

// --- the whole program ------------------------------------------------------

std::string snipora_binary = SNIPORA_BINARY;

// Reads, dithers and shows the picture, drags over the whole VGA screen and
// saves that fragment, all on machine time.
constexpr const char* WHOLE_RUN_SCRIPT =
    "move 0 0\n"
    "press\n"
    "move 320 240\n"
    "move 639 479\n"
    "release\n"
    "key End\n";

int run_snipora() {
  std::string env_drive = "SNIPORA_DRIVE_C=" + work_dir;
  std::string env_input = "SNIPORA_INPUT=" + host_path("RUN.TXT");
  std::vector<std::string> env = {env_drive, env_input, "SNIPORA_DISPLAY=none",
                                  "SNIPORA_CONSOLE=stderr", "SNIPORA_ADAPTER=vga"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string a0 = snipora_binary, a1 = "RUN", a2 = "RUNPART";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const InputFile& whole_run_input() {
  const InputFile& f = input(Kind::photo8, sizes.run_w, sizes.run_h, false);
  std::filesystem::copy_file(host_path(f.dos_name), host_path("RUN.GIF"),
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(host_path("RUN.TXT")) << WHOLE_RUN_SCRIPT;
  return f;
}

void whole_run_ours(benchmark::State& state) {
  const InputFile& f = whole_run_input();
  if (::access(snipora_binary.c_str(), X_OK) != 0) {
    state.SkipWithError("snipora is not built");
    return;
  }
  for (auto _ : state) {
    int status = run_snipora();
    if (status != 0) {
      state.SkipWithError(("snipora ended with status " + std::to_string(status)).c_str());
      break;
    }
  }
  set_rate(state, f.pixels);
}

void whole_run_giflib(benchmark::State& state) {
  const InputFile& f = whole_run_input();
  for (auto _ : state) giflib_decode(host_path("RUN.GIF"));
  set_rate(state, f.pixels);
}

// --- registration -----------------------------------------------------------

void register_all() {
  auto reg = [](const std::string& name, auto fn, auto c) {
    benchmark::RegisterBenchmark(name.c_str(), fn, c)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  for (const DecodeCase& c : DECODE_CASES) {
    reg(std::string("decode/") + c.name + "/ours", decode_ours, c);
    reg(std::string("decode/") + c.name + "/giflib", decode_giflib, c);
  }
  for (const StoreCase& c : STORE_CASES) {
    reg(std::string("store/") + c.name + "/ours", store_ours, c);
    reg(std::string("store/") + c.name + "/giflib", store_giflib, c);
  }
  for (const StoreCase& c : STORE_CASES)
    reg(std::string("dither/") + c.name + "/ours", dither_ours, c);
  for (const EncodeCase& c : ENCODE_CASES) {
    reg(std::string("encode/") + c.name + "/ours", encode_ours, c);
    reg(std::string("encode/") + c.name + "/giflib", encode_giflib, c);
  }
  benchmark::RegisterBenchmark("wholerun/photo8/ours", whole_run_ours)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("wholerun/photo8/giflib_decode", whole_run_giflib)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// --- the summary: best of the repetitions, ours beside giflib ---------------

struct Best {
  double seconds = 0;  // per iteration
  double mpix = 0;     // Mpixel/s at that time
  double bytes = -1;
};

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) any_error_ = true;
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      double s = r.real_accumulated_time / double(r.iterations);
      Best& b = best_[figure_name(r.benchmark_name())];
      if (b.seconds == 0 || s < b.seconds) {
        b.seconds = s;
        auto m = r.counters.find("Mpix/s");
        b.mpix = m == r.counters.end() ? 0 : double(m->second);
        auto y = r.counters.find("bytes");
        b.bytes = y == r.counters.end() ? -1 : double(y->second);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nBest of the repetitions, ours beside giflib in the same run:\n");
    std::printf("%-28s %10s %10s %9s %9s %8s %11s %11s\n", "figure", "ours ms", "giflib ms",
                "ours Mp/s", "gif Mp/s", "ratio", "ours bytes", "gif bytes");
    for (const auto& [name, ours] : best_) {
      auto slash = name.rfind("/ours");
      if (slash == std::string::npos || slash + 5 != name.size()) continue;
      std::string figure = name.substr(0, slash);
      const Best* peer = find(figure + "/giflib");
      if (!peer) peer = find(figure + "/giflib_decode");
      if (!peer) {
        std::printf("%-28s %10.2f %10s %9.1f %9s %8s\n", figure.c_str(), ours.seconds * 1e3, "-",
                    ours.mpix, "-", "-");
        continue;
      }
      std::printf("%-28s %10.2f %10.2f %9.1f %9.1f %8.2f", figure.c_str(), ours.seconds * 1e3,
                  peer->seconds * 1e3, ours.mpix, peer->mpix, ours.seconds / peer->seconds);
      if (ours.bytes >= 0 && peer->bytes > 0)
        std::printf(" %11.0f %11.0f  (size %+.2f %%)", ours.bytes, peer->bytes,
                    (ours.bytes / peer->bytes - 1) * 100);
      std::printf("\n");
    }
    std::fflush(stdout);
  }

 private:
  // The name as registered, without what the library appends.
  static std::string figure_name(std::string name) {
    for (const char* suffix : {"/repeats:", "/real_time"}) {
      auto at = name.find(suffix);
      if (at != std::string::npos) name.erase(at);
    }
    return name;
  }
  const Best* find(const std::string& name) const {
    auto it = best_.find(name);
    return it == best_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Best> best_;
  bool any_error_ = false;

 public:
  // A case that could not run fails the whole run, so the smoke run in the
  // tests catches a benchmark that has rotted.
  bool any_error() const { return any_error_; }
};

}  // namespace
}  // namespace bench

// `--small` measures small pictures (the smoke run in the test suite). By
// default every case runs five times, interleaved, and the best counts.
int main(int argc, char** argv) {
  std::vector<char*> args = {argv[0]};
  std::string repetitions = "--benchmark_repetitions=5";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(repetitions.data());
  args.push_back(interleave.data());
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0)
      bench::sizes = bench::SMALL;
    else
      args.push_back(argv[i]);
  }
  char dir_template[] = "/tmp/snipora-bench-XXXXXX";
  if (!::mkdtemp(dir_template)) return 1;
  bench::work_dir = dir_template;

  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  bench::register_all();
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(bench::work_dir);
  return reporter.any_error() ? 1 : 0;
}
