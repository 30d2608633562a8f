// What every benchmark program does around its cases: the command line, a
// folder for the files, the run.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

// The run's files; made by start_run, removed by finish_run.
extern std::string work_dir;

// Google Benchmark takes the command line with `repetitions` interleaved
// runs of every case in front; `own` sees each argument first and keeps
// those it takes (true). work_dir becomes a new folder /tmp/NAME-XXXXXX.
// False when an argument is not understood or the folder cannot be made.
bool start_run(int argc, char** argv, int repetitions, const char* name,
               const std::function<bool(const char*)>& own);
// Runs the registered cases into `reporter`, then removes work_dir.
void finish_run(benchmark::BenchmarkReporter* reporter);

}  // namespace bench
