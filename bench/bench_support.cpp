#include "bench/bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace henkan::bench {

std::filesystem::path BuildDir() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
}

int RunProgram(const std::vector<std::string>& Args, long* PeakBytes) {
  // The child must not flush a copy of what this process has buffered.
  std::fflush(stdout);
  const pid_t Child = fork();
  if (Child == 0) {
    std::vector<char*> Argv;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  rusage Usage{};
  wait4(Child, &Status, 0, &Usage);
  if (PeakBytes != nullptr) *PeakBytes = Usage.ru_maxrss * 1024L;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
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
    if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median") Times[Name] = R.GetAdjustedRealTime();
    else if (R.run_type == Run::RT_Iteration && R.repetitions <= 1) Times[Name] = R.GetAdjustedRealTime();
  }
  ConsoleReporter::ReportRuns(Runs);
}

}  // namespace henkan::bench
