// What the benchmark programs share: running a program as a child with its
// peak memory, finding the build's tools, making a test picture, and a
// reporter that keeps each benchmark's time for the ratios they print.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace henkan::bench {

// The build folder: the parent of the folder this program lies in.
std::filesystem::path BuildDir();

// Runs Args[0] (a path) with its standard output discarded and waits. The
// child's peak resident size in bytes goes to PeakBytes when given. The
// result is the exit code, or -1 when it did not exit normally.
int RunProgram(const std::vector<std::string>& Args, long* PeakBytes = nullptr);

// What one run of a program took: from its start to its end, and the
// processor time it used (user and system), which a busy machine disturbs
// less.
struct TProgramTime {
  double WallMs = 0;
  double CpuMs = 0;
};
// Runs Args[0] as RunProgram does (nothing between, so that nothing but
// the program is timed) and times it into Time.
int TimeProgram(const std::vector<std::string>& Args, TProgramTime& Time);

// Writes a Width x Height picture of Bits (24 or 32) bits per pixel with
// the build's make_test_bitmaps; exits the program when that fails.
// benchmark::Initialize with the benchmarks taking turns (random
// interleaving), so that ours and a baseline meet the same load, unless the
// command line decides otherwise.
void InitializeInterleaved(int argc, char** argv);

void MakeTestBitmap(int Width, int Height, int Bits, const std::filesystem::path& Path);

// Keeps the time of each benchmark by function name: the median of its
// repetitions, or its single run.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override;
  std::map<std::string, double> Times;
};

}  // namespace henkan::bench
