// What may stand at an output's name, and what a signal during a save
// leaves: henkan-convert never hangs on a FIFO or device, replaces a link
// instead of following it, and removes its temporary file when it is
// interrupted, ending as the signal ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

namespace fs = std::filesystem;

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

std::vector<uint8_t> SmallBmp() {
  return test::BuildBmp(test::TrueColorLayout(8, 6, 24, [](int32_t X, int32_t Y) { return 0x102030u * (X + Y); }));
}

// What stands at the output's name (or at the page's) and what must hold of
// it after the run.
struct TSpecialTarget {
  const char* Name;
  // Makes the thing at Target (in a folder of its own) and returns the
  // command's options that write to it.
  std::function<std::vector<std::string>(const std::string& Target)> Make;
  int ExitCode;
  const char* ErrorPart;  // in stderr; "" for a run that succeeds silently
  std::function<bool(const std::string& Target)> After;
};

std::ostream& operator<<(std::ostream& Out, const TSpecialTarget& C) { return Out << C.Name; }

class SpecialTarget : public testing::TestWithParam<TSpecialTarget> {};

bool IsFifo(const std::string& Path) { return fs::is_fifo(fs::symlink_status(Path)); }
bool IsRegularFile(const std::string& Path) { return fs::is_regular_file(fs::symlink_status(Path)); }

TEST_P(SpecialTarget, EndsAtOnceAndLeavesTheNameAsItShould) {
  test::TTempDir In, Out;
  test::WriteFileBytes(In.File("x.bmp"), SmallBmp());
  const std::string Target = Out.File("Changed_x.jpg");
  // An earlier output of another format: a failing one must not cost it.
  const std::vector<uint8_t> Earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  test::WriteFileBytes(Out.File("Changed_x.png"), Earlier);
  std::vector<std::string> Args = {"timeout", "20", Convert(), "-o", Out.Path()};
  for (const std::string& A : GetParam().Make(Target)) Args.push_back(A);
  Args.push_back(In.File("x.bmp"));
  std::string Stdout, Stderr;
  // A run that waits for ever ends in the timeout's 124 and fails here.
  EXPECT_EQ(test::RunCommand(Args, &Stdout, &Stderr), GetParam().ExitCode) << Stderr;
  if (*GetParam().ErrorPart == 0) EXPECT_EQ(Stderr, "");
  else EXPECT_NE(Stderr.find(GetParam().ErrorPart), std::string::npos) << Stderr;
  EXPECT_TRUE(GetParam().After(Target));
  EXPECT_EQ(test::ReadFileBytes(Out.File("Changed_x.png")), Earlier);
  for (const std::string& Name : test::FolderEntries(Out.Path())) EXPECT_NE(Name[0], '.') << "left behind: " << Name;
}

std::vector<std::string> Jpeg(const std::string&) { return {"-f", "jpeg"}; }

INSTANTIATE_TEST_SUITE_P(
    Targets, SpecialTarget,
    testing::Values(
        TSpecialTarget{"FifoWithoutReader",
                       [](const std::string& T) {
                         ::mkfifo(T.c_str(), 0600);
                         return Jpeg(T);
                       },
                       1, "(a FIFO that no process reads)", IsFifo},
        TSpecialTarget{"LinkToFifo",
                       [](const std::string& T) {
                         ::mkfifo((T + ".fifo").c_str(), 0600);
                         fs::create_symlink(T + ".fifo", T);
                         return Jpeg(T);
                       },
                       0, "",
                       [](const std::string& T) { return IsRegularFile(T) && IsFifo(T + ".fifo"); }},
        TSpecialTarget{"LinkToDevNull",
                       [](const std::string& T) {
                         fs::create_symlink("/dev/null", T);
                         return Jpeg(T);
                       },
                       0, "", [](const std::string& T) { return IsRegularFile(T) && fs::file_size(T) > 100; }},
        TSpecialTarget{"DirectoryAtTheName",
                       [](const std::string& T) {
                         fs::create_directories(T + "/inside");
                         return Jpeg(T);
                       },
                       1, std::strerror(EISDIR),
                       [](const std::string& T) { return fs::is_directory(T + "/inside"); }},
        TSpecialTarget{"PageOnDevFull", [](const std::string&) { return std::vector<std::string>{"--html", "/dev/full"}; },
                       1, "henkan-convert: /dev/full: ストリームへの書き込みエラー.",
                       [](const std::string&) { return fs::is_character_file("/dev/full"); }},
        TSpecialTarget{"PageOnFifoWithoutReader",
                       [](const std::string& T) {
                         ::mkfifo((T + ".html").c_str(), 0600);
                         return std::vector<std::string>{"--html", T + ".html"};
                       },
                       1, "(a FIFO that no process reads)", [](const std::string& T) { return IsFifo(T + ".html"); }}),
    [](const testing::TestParamInfo<TSpecialTarget>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------

class InterruptedSave : public testing::TestWithParam<int> {};

// A signal in the middle of a large save: the process ends by that signal,
// no temporary file is left and the earlier output is whole.
TEST_P(InterruptedSave, LeavesNoTemporaryFileAndTheEarlierOutputWhole) {
  const int Signal = GetParam();
  test::TTempDir In, Out;
  // Noise deflates slowly: the save takes long enough to be caught.
  test::WriteFileBytes(In.File("big.bmp"), test::NoiseBmp(1800, 1400));
  const std::vector<uint8_t> Earlier(1000, 'e');
  test::WriteFileBytes(Out.File("Changed_big.png"), Earlier);
  const pid_t Child = test::StartQuietly({Convert(), "-f", "png", "-o", Out.Path(), In.File("big.bmp")});
  ASSERT_GT(Child, 0);
  const bool Caught = test::HiddenFilesAppear(Out.Path(), Child);
  if (Caught) ::kill(Child, Signal);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  ASSERT_TRUE(Caught) << "the save ended before its temporary file was seen; status " << Status;
  ASSERT_TRUE(WIFSIGNALED(Status)) << "status " << Status;
  EXPECT_EQ(WTERMSIG(Status), Signal);
  EXPECT_EQ(test::FolderEntries(Out.Path()), std::vector<std::string>{"Changed_big.png"});
  EXPECT_EQ(test::ReadFileBytes(Out.File("Changed_big.png")), Earlier);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE),
                         [](const testing::TestParamInfo<int>& Info) { return std::string(sigabbrev_np(Info.param)); });

}  // namespace
}  // namespace henkan
