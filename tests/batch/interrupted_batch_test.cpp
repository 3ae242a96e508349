// A signal in the middle of a run of many jobs: every temporary file is
// removed, however many saves are under way (more than one block of the
// cleanup's slots included), and every output is either the earlier file or
// the whole new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

// Prefix, N, Suffix, as one name.
std::string Named(const char* Prefix, unsigned N, const char* Suffix) {
  std::string Name = Prefix;
  Name += std::to_string(N);
  Name += Suffix;
  return Name;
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
    test::WriteFileBytes(Inputs.back(), test::NoiseBmp(160, 120, I));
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
    const pid_t Child = test::StartQuietly(Args);
    ASSERT_GT(Child, 0);
    const bool Caught = test::HiddenFilesAppear(Out.Path(), Child, Round % 2 == 0 ? 1 : Wanted);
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
