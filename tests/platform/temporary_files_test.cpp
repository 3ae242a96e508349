// The signal cleanup of temporary files: every registered file goes,
// however many are registered at once, and a save that registers once the
// cleanup has begun creates nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <henkan/platform/temporary_files.h>
#include "tests/support/test_files.h"

namespace henkan {
namespace {

// A hidden name of numbers: .A-B.tmp.
std::string Hidden(int A, int B) {
  std::string Name = ".";
  Name += std::to_string(A);
  Name += '-';
  Name += std::to_string(B);
  Name += ".tmp";
  return Name;
}

class ManyTemporaryFiles : public testing::TestWithParam<int> {};

// In a child: Count files registered and created, then the signal.
TEST_P(ManyTemporaryFiles, AreAllRemovedBySignal) {
  const int Count = GetParam();
  test::TTempDir Dir;
  const pid_t Child = ::fork();
  if (Child == 0) {
    RemoveTemporaryFilesOnSignals();
    std::vector<int> Slots;
    for (int I = 0; I < Count; ++I) {
      const std::string Name = Dir.File(Hidden(0, I));
      const int Slot = RegisterTemporaryFile(Name.c_str());
      if (Slot < 0) ::_exit(3);
      ::close(::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
      TemporaryFileCreated(Slot);
      Slots.push_back(Slot);
    }
    // Withdrawn ones are no longer the cleanup's: a file kept at that name
    // (a committed output) stays.
    WithdrawTemporaryFile(Slots[0]);
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFSIGNALED(Status)) << "exit " << WEXITSTATUS(Status);
  EXPECT_EQ(WTERMSIG(Status), SIGTERM);
  EXPECT_EQ(test::FolderEntries(Dir.Path()), std::vector<std::string>{".0-0.tmp"});
}

INSTANTIATE_TEST_SUITE_P(Counts, ManyTemporaryFiles, testing::Values(1, 64, 65, 200, 1000));

// Threads registering, creating and withdrawing files as fast as they can
// while the signal comes: none of their files is left.
TEST(ManyTemporaryFiles, SavesRacingTheSignalLeaveNothing) {
  for (int Round = 0; Round < 20; ++Round) {
    test::TTempDir Dir;
    const pid_t Child = ::fork();
    if (Child == 0) {
      RemoveTemporaryFilesOnSignals();
      std::vector<std::jthread> Savers;
      for (int T = 0; T < 16; ++T)
        Savers.emplace_back([&, T] {
          for (int I = 0;; ++I) {
            const std::string Name = Dir.File(Hidden(T, I));
            const int Slot = RegisterTemporaryFile(Name.c_str());
            const int Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            TemporaryFileCreated(Slot);
            ::close(Handle);
            if (I % 2 == 0) continue;  // kept under way, as a save that takes long
            ::unlink(Name.c_str());
            WithdrawTemporaryFile(Slot);
          }
        });
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + Round));
      ::kill(::getpid(), Round % 2 ? SIGINT : SIGTERM);
      for (;;) ::pause();
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "status " << Status;
    const auto Left = test::FolderEntries(Dir.Path());
    ASSERT_TRUE(Left.empty()) << Left.size() << " left, first " << Left.front() << " (round " << Round << ")";
  }
}

}  // namespace
}  // namespace henkan
