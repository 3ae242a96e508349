// What may stand at an output's name, for each format: another process
// saving another picture to the same name at the same time, a planted
// symbolic link (to anything), a FIFO with its reader. And henkan-convert
// under a file size limit, which ends in the write error rather than in a
// signal.
#include <gtest/gtest.h>
#include <cstring>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include <henkan/front_end/actions.h>
#include <henkan/platform/platform_messages.h>
#include "child_process.h"
#include "encoders.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Large enough that one save takes many writes, so that two writers of one
// file would interleave.
std::unique_ptr<TBitmap> Picture(uint32_t Seed) {
  auto Bitmap = std::make_unique<TBitmap>();
  LoadBmp(*Bitmap, BuildBmp(TrueColorLayout(160, 120, 24, [Seed](int X, int Y) {
    uint32_t H = (static_cast<uint32_t>(X) * 374761393u + static_cast<uint32_t>(Y) * 668265263u) ^ Seed;
    H = (H ^ (H >> 13)) * 1274126177u;
    return ((X * 3 + Seed) & 0xFF) | ((Y * 5) & 0xFF) << 8 | (H & 0x3F) << 16;
  })));
  return Bitmap;
}

Bytes Encoded(const TActionFormat& Format, TBitmap& Bitmap) {
  TMemoryStream Whole;
  Format.Prepare(Bitmap, {})->SaveToStream(Whole);
  return {Whole.Memory(), Whole.Memory() + Whole.Size()};
}

std::string NameOf(const std::string& Path) { return std::filesystem::path(Path).filename(); }

// Runs Body in a forked child whose exit code is Body's result.
pid_t Start(const std::function<int()>& Body) {
  const pid_t Child = ::fork();
  if (Child == 0) ::_exit(Body());
  return Child;
}

// Whether Child has not ended yet; an ended one is left to ExitCodeOf.
bool Running(pid_t Child) {
  siginfo_t Info{};
  return ::waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == 0;
}

int ExitCodeOf(pid_t Child) {
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

class SaveTargets : public testing::TestWithParam<TEncoder> {
 protected:
  void SetUp() override {
    Format = FindActionFormat(GetParam().Name);
    ASSERT_NE(Format, nullptr);
  }
  std::string OutputIn(const std::string& Folder) const {
    return ActionOutputPath(Folder + "/", "x.bmp", GetParam().Extension);
  }

  const TActionFormat* Format = nullptr;
};

// Two processes save different pictures to one name, many rounds, while
// this one reads the name: every file ever seen there is one of the two
// pictures whole, and no temporary file is left.
TEST_P(SaveTargets, TwoProcessesSavingToOneNameLeaveOneWholePictureAtEveryMoment) {
  constexpr int kRounds = 30;
  const auto First = Picture(1), Second = Picture(0xC0FFEE);
  const Bytes FirstBytes = Encoded(*Format, *First), SecondBytes = Encoded(*Format, *Second);
  ASSERT_NE(FirstBytes, SecondBytes);
  TTempDir Dir;
  const std::string Path = OutputIn(Dir.Path());
  const auto Saver = [&](TBitmap* Bitmap) {
    return [this, Bitmap, &Path] {
      const auto Graphic = Format->Prepare(*Bitmap, {});
      for (int Round = 0; Round < kRounds; ++Round)
        if (!FailureOf([&] { Graphic->SaveToFile(Path); }).empty()) return 1;
      return 0;
    };
  };
  const pid_t A = Start(Saver(First.get())), B = Start(Saver(Second.get()));
  int Seen = 0, Torn = 0;
  for (int Alive = 2; Alive > 0;) {
    if (FileExists(Path)) {
      const Bytes Now = ReadFileBytes(Path);
      ++Seen;
      if (Now != FirstBytes && Now != SecondBytes) ++Torn;
    }
    Alive = 0;
    for (const pid_t Child : {A, B}) Alive += Running(Child) ? 1 : 0;
  }
  EXPECT_EQ(ExitCodeOf(A), 0);
  EXPECT_EQ(ExitCodeOf(B), 0);
  EXPECT_GT(Seen, 0);
  EXPECT_EQ(Torn, 0) << "of " << Seen << " files seen";
  const Bytes Final = ReadFileBytes(Path);
  EXPECT_TRUE(Final == FirstBytes || Final == SecondBytes);
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{NameOf(Path)});
}

// A link planted at the output's name is replaced by the output, whatever
// it points at; what it points at is not written.
TEST_P(SaveTargets, ALinkAtTheNameIsReplacedAndItsPointeeUntouched) {
  const auto Bitmap = Picture(7);
  const Bytes Full = Encoded(*Format, *Bitmap);
  const Bytes Precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
  enum class TPointee { File, Nothing, Fifo, Device };
  struct TCase {
    const char* Name;
    const char* Pointee;  // relative to the folder, or absolute
    TPointee Kind;
  };
  for (const TCase& C : {TCase{"to a file", "precious.bin", TPointee::File},
                         TCase{"to nothing", "planted.bin", TPointee::Nothing},
                         TCase{"to a FIFO nobody reads", "fifo", TPointee::Fifo},
                         TCase{"to a device", "/dev/null", TPointee::Device}}) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const std::string Path = OutputIn(Dir.Path()), Pointee = C.Pointee[0] == '/' ? C.Pointee : Dir.File(C.Pointee);
    if (C.Kind == TPointee::File) WriteFileBytes(Pointee, Precious);
    if (C.Kind == TPointee::Fifo) {
      ASSERT_EQ(::mkfifo(Pointee.c_str(), 0600), 0);
    }
    std::filesystem::create_symlink(C.Pointee, Path);
    EXPECT_EQ(FailureOf([&] { Format->Encode(*Bitmap, Path); }), "");
    EXPECT_FALSE(std::filesystem::is_symlink(Path));
    EXPECT_EQ(ReadFileBytes(Path), Full);
    switch (C.Kind) {
      case TPointee::File: EXPECT_EQ(ReadFileBytes(Pointee), Precious); break;
      case TPointee::Nothing: EXPECT_FALSE(FileExists(Pointee)); break;
      case TPointee::Fifo: EXPECT_TRUE(std::filesystem::is_fifo(Pointee)); break;
      case TPointee::Device: EXPECT_TRUE(std::filesystem::is_character_file(Pointee)); break;
    }
  }
}

// A FIFO with its reader is written where it is: the reader gets the whole
// file and the name stays a FIFO.
TEST_P(SaveTargets, AFifoIsWrittenDirectly) {
  const auto Bitmap = Picture(9);
  const Bytes Full = Encoded(*Format, *Bitmap);
  TTempDir Dir;
  const std::string Fifo = Dir.File("fifo");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  TFifoReader Reader(Fifo);
  EXPECT_EQ(FailureOf([&] { Format->Encode(*Bitmap, Fifo); }), "");
  EXPECT_EQ(Reader.Finish(), Full);
  EXPECT_TRUE(std::filesystem::is_fifo(Fifo));
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"fifo"});
}

// henkan-convert started as a shell would start it (the signal at its
// default) under a file size limit: the write error, exit code 1, and the
// earlier output as it was.
TEST_P(SaveTargets, HenkanConvertUnderAFileSizeLimitReportsTheWriteError) {
  TTempDir Dir;
  const std::string Output = ActionOutputPath(Dir.Path() + "/", "502_32bit.bmp", GetParam().Extension);
  const Bytes Earlier(3000, 'e');
  WriteFileBytes(Output, Earlier);
  const std::string Outcome = RunInChild({}, [&] {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit Limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    std::string Err;
    const int Code = RunCommand(
        {BinDir() + "/henkan-convert", "-f", GetParam().Name, "-o", Dir.Path(), BinDir() + "/502_32bit.bmp"}, nullptr,
        &Err);
    return "exit " + std::to_string(Code) + ": " + Err;
  });
  EXPECT_EQ(Outcome.rfind("exit 1: ", 0), 0u) << Outcome;
  // The line names the output and the system's cause, once.
  const std::string Line = ": " + Output + ": " + DisplayMessage(msg::kWriteError) + " (" + std::strerror(EFBIG) + ")\n";
  EXPECT_NE(Outcome.find(Line), std::string::npos) << Outcome;
  EXPECT_EQ(Outcome.find(Line), Outcome.rfind(Line)) << Outcome;
  EXPECT_EQ(ReadFileBytes(Output), Earlier);
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{NameOf(Output)});
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveTargets, testing::ValuesIn(Encoders()),
                         [](const testing::TestParamInfo<TEncoder>& Info) { return EncoderName(Info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SaveTargets);

}  // namespace
}  // namespace henkan::test
