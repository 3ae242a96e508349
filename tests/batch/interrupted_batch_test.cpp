// A signal in the middle of a run of many jobs: every temporary file is
// removed, however many saves are under way (more than one block of the
// cleanup's slots included), and every output is either the earlier file or
// the whole new one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

// Noise, which deflates slowly enough for the saves to be caught at work.
Bytes NoiseBmp(uint32_t Seed) {
  return test::BuildBmp(test::TrueColorLayout(160, 120, 24, [Seed](int32_t X, int32_t Y) {
    uint32_t H = static_cast<uint32_t>(X) * 374761393u + static_cast<uint32_t>(Y) * 668265263u + Seed * 2246822519u;
    H = (H ^ (H >> 13)) * 1274126177u;
    return (H ^ (H >> 16)) & 0xFFFFFF;
  }));
}

// Prefix, N, Suffix, as one name.
std::string Named(const char* Prefix, unsigned N, const char* Suffix) {
  std::string Name = Prefix;
  Name += std::to_string(N);
  Name += Suffix;
  return Name;
}

pid_t Start(const std::vector<std::string>& Args) {
  const pid_t Child = ::fork();
  if (Child == 0) {
    const int Null = ::open("/dev/null", O_WRONLY);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    std::vector<char*> Argv;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  return Child;
}

size_t TemporaryFiles(const std::string& Folder) {
  size_t Count = 0;
  for (const std::string& Name : test::FolderEntries(Folder)) Count += Name[0] == '.';
  return Count;
}

// Waits until at least Wanted temporary files are there at once (or the
// run has ended); whether they were.
bool SavesUnderWay(const std::string& Folder, pid_t Child, size_t Wanted) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < End) {
    if (TemporaryFiles(Folder) >= Wanted) return true;
    siginfo_t Info{};
    if (::waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid != 0)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

struct TInterruptCase {
  int Signal;
  unsigned Jobs;
};

std::ostream& operator<<(std::ostream& Out, const TInterruptCase& C) {
  return Out << ::strsignal(C.Signal) << " at -j " << C.Jobs;
}

class InterruptedBatch : public testing::TestWithParam<TInterruptCase> {};

TEST_P(InterruptedBatch, LeavesNoTemporaryFileAndEveryOutputWhole) {
  const auto [Signal, Jobs] = GetParam();
  test::TTempDir In, Reference;
  std::vector<std::string> Inputs;
  for (unsigned I = 0; I < Jobs; ++I) {
    Inputs.push_back(In.File(Named("n", I, ".bmp")));
    test::WriteFileBytes(Inputs.back(), NoiseBmp(I));
  }
  std::vector<std::string> Whole = {Convert(), "-q", "-j", "8", "-f", "all", "-o", Reference.Path()};
  Whole.insert(Whole.end(), Inputs.begin(), Inputs.end());
  ASSERT_EQ(test::RunCommand(Whole), 0);
  const Bytes Earlier(100, 'e');
  // The saves at once: one per job, beyond one block of the cleanup's slots
  // at the most jobs.
  const size_t Wanted = std::min<size_t>(Jobs, 72) * 3 / 4;
  for (int Round = 0; Round < 4; ++Round) {
    test::TTempDir Out;
    for (unsigned I = 0; I < Jobs; I += 2) test::WriteFileBytes(Out.File(Named("Changed_n", I, ".png")), Earlier);
    std::vector<std::string> Args = {Convert(), "-j", std::to_string(Jobs), "-f", "all", "-o", Out.Path()};
    Args.insert(Args.end(), Inputs.begin(), Inputs.end());
    const pid_t Child = Start(Args);
    ASSERT_GT(Child, 0);
    const bool Caught = SavesUnderWay(Out.Path(), Child, Round % 2 == 0 ? 1 : Wanted);
    if (Caught) ::kill(Child, Signal);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    if (!Caught) continue;  // the run ended first: nothing to check of a signal
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << "status " << Status;
    for (const std::string& Name : test::FolderEntries(Out.Path())) {
      ASSERT_NE(Name[0], '.') << "left behind: " << Name << " (round " << Round << ")";
      const Bytes Now = test::ReadFileBytes(Out.File(Name));
      EXPECT_TRUE(Now == Earlier || Now == test::ReadFileBytes(Reference.File(Name))) << Name << " is torn";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, InterruptedBatch,
                         testing::Values(TInterruptCase{SIGINT, 8}, TInterruptCase{SIGTERM, 8},
                                         TInterruptCase{SIGINT, 48}, TInterruptCase{SIGTERM, 48},
                                         TInterruptCase{SIGINT, 128}, TInterruptCase{SIGTERM, 128}));

}  // namespace
}  // namespace henkan
