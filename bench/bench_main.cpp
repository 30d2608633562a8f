// Snipora's codec, store, dither and whole program measured beside giflib
// (and the whole program beside gifsicle's process), on the same files and
// pixels, in one run. The summary at the end gives each figure's best CPU
// time, Mpixel/s and the ratio ours/peer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

#include "bench/bench_run.h"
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
  int run_w, run_h;                // the whole program's picture, larger than the screen
  int run_screen_w, run_screen_h;  // and one a little larger than the screen
  uint32_t ems_conv_kb;
};
constexpr Sizes FULL = {4000, 3000, 800,  600,  4000, 1000, 1000,        1000,
                        4000, 3000, 2000, 1500, 1024, 768,  CONV_KB_MOST};
constexpr Sizes SMALL = {
    400, 300, 200, 150, 400, 300, 100, 100, 400, 300, 700, 500, 300, 200, CONV_KB_SMALL_EMS};
Sizes sizes = FULL;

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
  Kind kind;
};
constexpr StoreCase STORE_CASES[] = {{"conventional", false, Kind::photo8},
                                     {"ems", true, Kind::photo8},
                                     {"ems_photo4", true, Kind::photo4},
                                     {"ems_photo1", true, Kind::photo1}};

const InputFile& store_input(StoreCase c) {
  return c.ems ? input(c.kind, sizes.ems_w, sizes.ems_h, false)
               : input(c.kind, sizes.conv_w, sizes.conv_h, false);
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

// --- the whole program, beside gifsicle ------------------------------------

std::string snipora_binary = SNIPORA_BINARY;
constexpr const char* GIFSICLE = "/usr/bin/gifsicle";

// The fragment: from the screen's top left corner to one pixel short of its
// far edges (a release on the last column or row would scroll the view and
// drop the selection), or of the picture's when it is smaller.
constexpr int SCREEN_W = 640, SCREEN_H = 480;
struct Fragment {
  int width, height;
};
Fragment run_fragment(int picture_w, int picture_h) {
  return {std::min(picture_w, SCREEN_W) - 1, std::min(picture_h, SCREEN_H) - 1};
}

// Reads, dithers and shows the picture, drags over the fragment and saves
// it (End), all on machine time.
std::string whole_run_script(Fragment f) {
  return "move 0 0\npress\nmove " + std::to_string(f.width / 2) + " " +
         std::to_string(f.height / 2) + "\nmove " + std::to_string(f.width - 1) + " " +
         std::to_string(f.height - 1) + "\nrelease\nkey End\n";
}

// Runs a program to its end, its output dropped; its exit status, or -1.
// *cpu_seconds: the user and system time it took, the measure that holds on
// a machine shared with other work.
int run_process(const std::vector<std::string>& args, const std::vector<std::string>& env,
                double* cpu_seconds) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  for (auto& s : e) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                       env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  *cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WEXITSTATUS(status);
}

// The logical screen's size of a GIF file, {0, 0} when there is none.
Fragment gif_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t h[10] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {0, 0};
  return {h[6] | h[7] << 8, h[8] | h[9] << 8};
}

struct RunCase {
  const char* name;
  bool large;
  Kind kind;
};
constexpr RunCase RUN_CASES[] = {{"photo8_large", true, Kind::photo8},
                                 {"photo8_screen", false, Kind::photo8},
                                 {"photo4_large", true, Kind::photo4},
                                 {"photo1_large", true, Kind::photo1}};

struct RunInput {
  std::string dos_name;
  size_t pixels;
  Fragment fragment;
};
RunInput run_input(RunCase c) {
  int w = c.large ? sizes.run_w : sizes.run_screen_w;
  int h = c.large ? sizes.run_h : sizes.run_screen_h;
  const InputFile& f = input(c.kind, w, h, false);
  Fragment fragment = run_fragment(w, h);
  std::ofstream(host_path(std::string("RUN_") + c.name + ".TXT")) << whole_run_script(fragment);
  return {f.dos_name, f.pixels, fragment};
}

// Each run must save the fragment: a run that saves nothing measures nothing.
bool check_saved(benchmark::State& state, const std::string& path, Fragment want) {
  Fragment got = gif_size(path);
  if (got.width == want.width && got.height == want.height) return true;
  state.SkipWithError(("no " + std::to_string(want.width) + " x " + std::to_string(want.height) +
                       " fragment saved (" + std::to_string(got.width) + " x " +
                       std::to_string(got.height) + ")")
                          .c_str());
  return false;
}

void whole_run_ours(benchmark::State& state, RunCase c) {
  RunInput in = run_input(c);
  if (::access(snipora_binary.c_str(), X_OK) != 0) {
    state.SkipWithError("snipora is not built");
    return;
  }
  std::vector<std::string> env = {
      "SNIPORA_DRIVE_C=" + work_dir,
      "SNIPORA_INPUT=" + host_path(std::string("RUN_") + c.name + ".TXT"), "SNIPORA_DISPLAY=none",
      "SNIPORA_CONSOLE=stderr", "SNIPORA_ADAPTER=vga"};
  std::string name = in.dos_name.substr(0, in.dos_name.size() - 4);
  std::string out = host_path("PART.GIF");
  for (auto _ : state) {
    std::filesystem::remove(out);
    double cpu = 0;
    int status = run_process({snipora_binary, name, "PART"}, env, &cpu);
    if (status != 0) {
      state.SkipWithError(("snipora ended with status " + std::to_string(status)).c_str());
      break;
    }
    if (!check_saved(state, out, in.fragment)) break;
    state.SetIterationTime(cpu);
  }
  set_rate(state, in.pixels);
}

// gifsicle's whole process cutting `fragment` from (0, 0) of the run's picture.
void gifsicle_crop(benchmark::State& state, const RunInput& in, Fragment fragment) {
  if (::access(GIFSICLE, X_OK) != 0) {
    state.SkipWithError("gifsicle is not installed");
    return;
  }
  std::string crop =
      "0,0+" + std::to_string(fragment.width) + "x" + std::to_string(fragment.height);
  std::string out = host_path("PEER.GIF");
  for (auto _ : state) {
    std::filesystem::remove(out);
    double cpu = 0;
    int status =
        run_process({GIFSICLE, "--crop", crop, host_path(in.dos_name), "-o", out}, {}, &cpu);
    if (status != 0) {
      state.SkipWithError(("gifsicle ended with status " + std::to_string(status)).c_str());
      break;
    }
    if (!check_saved(state, out, fragment)) break;
    state.SetIterationTime(cpu);
  }
  set_rate(state, in.pixels);
}

void whole_run_gifsicle(benchmark::State& state, RunCase c) {
  RunInput in = run_input(c);
  gifsicle_crop(state, in, in.fragment);
}

// --- --crop, beside gifsicle --crop ----------------------------------------

// The 2000 x 1500 photo, cut whole (the selection dragged across the edges
// to the picture's end) or to the screen-sized fragment of the whole run.
struct CropCase {
  const char* name;
  bool whole;
};
constexpr CropCase CROP_CASES[] = {{"photo8_large_whole", true}, {"photo8_large_639x479", false}};
constexpr RunCase CROP_PICTURE = {"photo8_large", true, Kind::photo8};

Fragment crop_fragment(CropCase c) {
  return c.whole ? Fragment{sizes.run_w, sizes.run_h} : run_fragment(sizes.run_w, sizes.run_h);
}

void crop_ours(benchmark::State& state, CropCase c) {
  RunInput in = run_input(CROP_PICTURE);
  Fragment f = crop_fragment(c);
  if (::access(snipora_binary.c_str(), X_OK) != 0) {
    state.SkipWithError("snipora is not built");
    return;
  }
  std::vector<std::string> env = {"SNIPORA_DRIVE_C=" + work_dir, "SNIPORA_CONSOLE=stderr",
                                  "SNIPORA_ADAPTER=vga"};
  std::string value = "0,0+" + std::to_string(f.width) + "x" + std::to_string(f.height);
  std::string name = in.dos_name.substr(0, in.dos_name.size() - 4);
  std::string out = host_path("PART.GIF");
  for (auto _ : state) {
    std::filesystem::remove(out);
    double cpu = 0;
    int status = run_process({snipora_binary, "--crop", value, name, "PART"}, env, &cpu);
    if (status != 0) {
      state.SkipWithError(("snipora ended with status " + std::to_string(status)).c_str());
      break;
    }
    if (!check_saved(state, out, f)) break;
    state.SetIterationTime(cpu);
  }
  set_rate(state, in.pixels);
}

void crop_gifsicle(benchmark::State& state, CropCase c) {
  gifsicle_crop(state, run_input(CROP_PICTURE), crop_fragment(c));
}

// --- registration -----------------------------------------------------------

void register_all() {
  auto reg = [](const std::string& name, auto fn, auto c) {
    benchmark::RegisterBenchmark(name.c_str(), fn, c)->Unit(benchmark::kMillisecond);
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
  auto process = [](const std::string& name, auto fn, auto c) {
    benchmark::RegisterBenchmark(name.c_str(), fn, c)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  };
  for (const RunCase& c : RUN_CASES) {
    process(std::string("wholerun/") + c.name + "/ours", whole_run_ours, c);
    process(std::string("wholerun/") + c.name + "/gifsicle", whole_run_gifsicle, c);
  }
  for (const CropCase& c : CROP_CASES) {
    process(std::string("crop/") + c.name + "/ours", crop_ours, c);
    process(std::string("crop/") + c.name + "/gifsicle", crop_gifsicle, c);
  }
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
      // Processes are timed by their CPU time (manual time), the rest by
      // this process's: the machine is shared, so wall time says little.
      bool manual = r.benchmark_name().find("/manual_time") != std::string::npos;
      double s = (manual ? r.real_accumulated_time : r.cpu_accumulated_time) / double(r.iterations);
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
    std::printf("\nBest of the repetitions (CPU time), ours beside the peer in the same run\n");
    std::printf("(giflib in this process; gifsicle's whole process for the whole runs):\n");
    std::printf("%-28s %10s %10s %9s %9s %8s %11s %11s\n", "figure", "ours ms", "peer ms",
                "ours Mp/s", "peer Mp/s", "ratio", "ours bytes", "peer bytes");
    for (const auto& [name, ours] : best_) {
      auto slash = name.rfind("/ours");
      if (slash == std::string::npos || slash + 5 != name.size()) continue;
      std::string figure = name.substr(0, slash);
      const Best* peer = find(figure + "/giflib");
      if (!peer) peer = find(figure + "/gifsicle");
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
    for (const char* suffix : {"/repeats:", "/real_time", "/manual_time"}) {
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
  auto own = [](const char* arg) {
    if (std::strcmp(arg, "--small") != 0) return false;
    bench::sizes = bench::SMALL;
    return true;
  };
  // Another build's program (an older one, say) for the whole runs.
  if (const char* other = std::getenv("SNIPORA_BENCH_PROGRAM")) bench::snipora_binary = other;
  if (!bench::start_run(argc, argv, 5, "snipora-bench", own)) return 1;
  bench::register_all();
  bench::SummaryReporter reporter;
  bench::finish_run(&reporter);
  return reporter.any_error() ? 1 : 0;
}
