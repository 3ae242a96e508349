/*
 * Starts programs as child processes for the benchmarks and gathers what they cost. Both the
 * peak-memory and the timing path end in one spawn helper that waits for the child and collects
 * its resource usage; peak memory normally goes through GNU time and a temporary report file,
 * while timing starts the program directly. Test pictures are made by running a build tool the
 * same way. The rest works with Google Benchmark: flags are set up before the run, and the
 * reporter fills a map of times that callers read afterwards.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace henkan::bench {

std::filesystem::path BuildDir() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
}

namespace {

// Args must hold at least the program's path, since Argv[0] is used as it stands with no PATH
// search. Usage is filled only once a child has started. An exit code is never negative, so -1
// cannot be mistaken for one.
int Spawn(const std::vector<std::string>& Args, rusage* Usage) {
  std::fflush(stdout);
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // Only descriptor 1 is redirected; the child's error messages still reach the caller's stderr.
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t Child = 0;
  const int Spawned = posix_spawn(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Spawned != 0) return -1;
  int Status = 0;
  wait4(Child, &Status, 0, Usage);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

}  // namespace

int RunProgram(const std::vector<std::string>& Args, long* PeakBytes) {
  rusage Usage{};
  if (PeakBytes == nullptr) return Spawn(Args, &Usage);
  // A child's peak memory counts the memory of the process it was started
  // from, and a benchmark holds large pictures. GNU time starts the program
  // from its own small process and reports the program's peak alone.
  constexpr const char* kTime = "/usr/bin/time";
  if (::access(kTime, X_OK) != 0) {
    const int Code = Spawn(Args, &Usage);
    *PeakBytes = Usage.ru_maxrss * 1024L;
    return Code;
  }
  char Report[] = "/tmp/henkan-bench-peak-XXXXXX";
  const int Fd = ::mkstemp(Report);
  if (Fd < 0) return -1;
  ::close(Fd);
  // With -o the figure goes to the report file, apart from anything the program writes to stderr.
  // %M is in KiB: a report of 2048 becomes 2097152 bytes.
  std::vector<std::string> Timed = {kTime, "-f", "%M", "-o", Report};
  Timed.insert(Timed.end(), Args.begin(), Args.end());
  const int Code = Spawn(Timed, &Usage);
  long KiB = 0;
  if (std::FILE* In = std::fopen(Report, "r")) {
    // The last line holds the figure; a line before it may say the
    // program failed.
    char Line[256];
    while (std::fgets(Line, sizeof Line, In) != nullptr) KiB = std::atol(Line);
    std::fclose(In);
  }
  ::unlink(Report);
  *PeakBytes = KiB * 1024L;
  return Code;
}

int TimeProgram(const std::vector<std::string>& Args, TProgramTime& Time) {
  rusage Usage{};
  const auto Start = std::chrono::steady_clock::now();
  const int Code = Spawn(Args, &Usage);
  Time.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  auto Ms = [](const timeval& T) { return static_cast<double>(T.tv_sec) * 1e3 + static_cast<double>(T.tv_usec) / 1e3; };
  Time.CpuMs = Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
  return Code;
}

void MakeTestBitmap(int Width, int Height, int Bits, const std::filesystem::path& Path) {
  const std::string Size = std::to_string(Width) + "x" + std::to_string(Height);
  const std::string Tool = (BuildDir() / "tools/make_test_bitmaps").string();
  if (RunProgram({Tool, "--size", Size, "--bits", std::to_string(Bits), Path.string()}) == 0) return;
  std::fprintf(stderr, "%s failed\n", Tool.c_str());
  std::exit(1);
}

void TRatioReporter::ReportRuns(const std::vector<Run>& Runs) {
  for (const Run& R : Runs) {
    const std::string Name = R.run_name.function_name;
    // With repetitions only the median is kept, without them the single run. The function name
    // carries no "/repeats:5" suffix, so lookups use the plain name.
    if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median") Times[Name] = R.GetAdjustedRealTime();
    else if (R.run_type == Run::RT_Iteration && R.repetitions <= 1) Times[Name] = R.GetAdjustedRealTime();
  }
  ConsoleReporter::ReportRuns(Runs);
}

void InitializeInterleaved(int argc, char** argv) {
  // Kept for the program's life: the library may hold on to the arguments.
  static std::vector<char*> Args;
  Args.assign(argv, argv + argc);
  static char Interleave[] = "--benchmark_enable_random_interleaving=true";
  constexpr std::string_view Flag = "--benchmark_enable_random_interleaving";
  bool Given = false;
  // The prefix matches "=false" as well, so an explicit choice either way suppresses the default.
  for (int I = 1; I < argc; ++I) Given |= std::string_view(argv[I]).starts_with(Flag);
  if (!Given) Args.insert(Args.begin() + 1, Interleave);
  int Count = static_cast<int>(Args.size());
  benchmark::Initialize(&Count, Args.data());
}

}  // namespace henkan::bench
