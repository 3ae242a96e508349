// Replacing a file whole or not at all: what a commit leaves for each thing
// that can stand at the target's name, what a stream ended without a commit
// leaves, the modes of new and replaced files, and the targets that are
// written where they are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/streams.h>
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using test::FolderEntries;
using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

const Bytes kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

Bytes NewContent() {
  Bytes Content(70000);
  for (size_t I = 0; I < Content.size(); ++I) Content[I] = static_cast<uint8_t>(I * 131 >> 3);
  return Content;
}

// What stands at the target's name ("out.bin") before the save; a link points
// at "pointee.bin", at the missing "missing.bin", at the folder "folder", at
// the FIFO "fifo" (nobody reads it) or at the device /dev/null.
enum class TBefore { Nothing, File, LinkToFile, DanglingLink, LinkToFolder, LinkToFifo, LinkToDevice };

struct TBeforeCase {
  const char* Name;
  TBefore Before;
};

void PrintTo(const TBeforeCase& C, std::ostream* Out) { *Out << C.Name; }

const TBeforeCase kBeforeCases[] = {
    {"Nothing", TBefore::Nothing},
    {"File", TBefore::File},
    {"LinkToFile", TBefore::LinkToFile},
    {"DanglingLink", TBefore::DanglingLink},
    {"LinkToFolder", TBefore::LinkToFolder},
    {"LinkToFifo", TBefore::LinkToFifo},
    {"LinkToDevice", TBefore::LinkToDevice},
};

class TTarget {
 public:
  explicit TTarget(TBefore Before) : Path(Dir.File("out.bin")) {
    switch (Before) {
      case TBefore::Nothing: break;
      case TBefore::File: WriteFileBytes(Path, kEarlier); break;
      case TBefore::LinkToFile:
        WriteFileBytes(Dir.File("pointee.bin"), kEarlier);
        std::filesystem::create_symlink("pointee.bin", Path);
        break;
      case TBefore::DanglingLink: std::filesystem::create_symlink("missing.bin", Path); break;
      case TBefore::LinkToFolder:
        std::filesystem::create_directory(Dir.File("folder"));
        std::filesystem::create_symlink("folder", Path);
        break;
      case TBefore::LinkToFifo:
        ::mkfifo(Dir.File("fifo").c_str(), 0600);
        std::filesystem::create_symlink("fifo", Path);
        break;
      case TBefore::LinkToDevice: std::filesystem::create_symlink("/dev/null", Path); break;
    }
  }

  // One entry: a link by where it points, a folder by its size, a file by
  // its bytes.
  static std::string Describe(const std::filesystem::path& Entry) {
    if (std::filesystem::is_symlink(Entry)) return "link to " + std::filesystem::read_symlink(Entry).string();
    if (std::filesystem::is_fifo(Entry)) return "fifo";
    if (std::filesystem::is_directory(Entry)) return "folder of " + std::to_string(FolderEntries(Entry).size());
    if (!std::filesystem::exists(Entry)) return "nothing";
    const Bytes Content = ReadFileBytes(Entry);
    return "file of " + std::string(Content.begin(), Content.end());
  }

  // The folder's names and what each holds: a failed save must leave all of
  // it as it was, with no temporary file among it.
  std::string State() const {
    std::string Text;
    for (const std::string& Name : FolderEntries(Dir.Path())) Text += Name + ": " + Describe(Dir.File(Name)) + "\n";
    return Text;
  }

  TTempDir Dir;
  std::string Path;
};

class ReplacingFileStream : public testing::TestWithParam<TBeforeCase> {};

TEST_P(ReplacingFileStream, ACommitPutsARegularFileAtTheNameAndTouchesNoPointee) {
  TTarget Target(GetParam().Before);
  const std::string Before = TTarget::Describe(Target.Path);
  const Bytes Content = NewContent();
  {
    TReplacingFileStream Stream(Target.Path);
    ASSERT_FALSE(Stream.TemporaryName().empty());
    Stream.WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
    // Nothing shows at the name until the commit.
    EXPECT_EQ(TTarget::Describe(Target.Path), Before);
    Stream.Commit();
    EXPECT_TRUE(Stream.TemporaryName().empty());
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Target.Path)));
  EXPECT_EQ(ReadFileBytes(Target.Path), Content);
  switch (GetParam().Before) {
    case TBefore::LinkToFile: EXPECT_EQ(ReadFileBytes(Target.Dir.File("pointee.bin")), kEarlier); break;
    case TBefore::DanglingLink: EXPECT_FALSE(test::FileExists(Target.Dir.File("missing.bin"))); break;
    case TBefore::LinkToFolder: EXPECT_TRUE(FolderEntries(Target.Dir.File("folder")).empty()); break;
    case TBefore::LinkToFifo: EXPECT_TRUE(std::filesystem::is_fifo(Target.Dir.File("fifo"))); break;
    case TBefore::LinkToDevice: EXPECT_TRUE(std::filesystem::is_character_file("/dev/null")); break;
    default: break;
  }
  for (const std::string& Name : FolderEntries(Target.Dir.Path())) EXPECT_NE(Name[0], '.') << "left behind: " << Name;
}

// Every point at which a save can fail: the stream is dropped there.
TEST_P(ReplacingFileStream, WithoutACommitEverythingStaysAsItWas) {
  const Bytes Content = NewContent();
  const std::pair<const char*, std::function<void(TReplacingFileStream&)>> Stages[] = {
      {"just opened", [](TReplacingFileStream&) {}},
      {"partly written", [&](TReplacingFileStream& S) { S.WriteBuffer(Content.data(), 4096); }},
      {"wholly written", [&](TReplacingFileStream& S) { S.WriteBuffer(Content.data(), 70000); }},
      {"written and resized",
       [&](TReplacingFileStream& S) {
         S.WriteBuffer(Content.data(), 70000);
         S.SetSize(10);
       }},
  };
  for (const auto& [Stage, Action] : Stages) {
    SCOPED_TRACE(Stage);
    TTarget Target(GetParam().Before);
    const std::string Before = Target.State();
    try {
      TReplacingFileStream Stream(Target.Path);
      Action(Stream);
      throw EOutOfMemory("a failure while saving");
    } catch (const EOutOfMemory&) {
    }
    EXPECT_EQ(Target.State(), Before);
  }
}

INSTANTIATE_TEST_SUITE_P(Before, ReplacingFileStream, testing::ValuesIn(kBeforeCases),
                         [](const testing::TestParamInfo<TBeforeCase>& Info) { return std::string(Info.param.Name); });

mode_t ModeOf(const std::string& Path) {
  struct stat Info {};
  ::lstat(Path.c_str(), &Info);
  return Info.st_mode & 07777;
}

class TUmask {
 public:
  explicit TUmask(mode_t Mask) : FEarlier(::umask(Mask)) {}
  ~TUmask() { ::umask(FEarlier); }

 private:
  mode_t FEarlier;
};

TEST(ReplacingFileStreamModes, ANewFileGetsAPlainCreatesModeAReplacedOneKeepsItsOwn) {
  struct TCase {
    int Earlier;  // the earlier file's mode, -1 for none, -2 for a link to a 0600 file
    mode_t Umask;
    mode_t Expected;
  };
  const TCase Cases[] = {
      {-1, 022, 0644}, {-1, 077, 0600}, {-1, 0, 0666},    {0640, 022, 0640},
      {0755, 077, 0755}, {0604, 0, 0604}, {-2, 022, 0644},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("earlier " + std::to_string(C.Earlier) + ", umask " + std::to_string(C.Umask));
    TTempDir Dir;
    const std::string Path = Dir.File("out.bin");
    if (C.Earlier >= 0) {
      WriteFileBytes(Path, kEarlier);
      ::chmod(Path.c_str(), static_cast<mode_t>(C.Earlier));
    } else if (C.Earlier == -2) {
      WriteFileBytes(Dir.File("pointee.bin"), kEarlier);
      ::chmod(Dir.File("pointee.bin").c_str(), 0600);
      std::filesystem::create_symlink("pointee.bin", Path);
    }
    TUmask Mask(C.Umask);
    TReplacingFileStream Stream(Path);
    Stream.WriteBuffer("new", 3);
    // Nobody else reads the picture while it is written.
    EXPECT_EQ(ModeOf(Stream.TemporaryName()), 0600u);
    Stream.Commit();
    EXPECT_EQ(ModeOf(Path), C.Expected);
    EXPECT_EQ(ReadFileBytes(Path), (Bytes{'n', 'e', 'w'}));
  }
}

TEST(ReplacingFileStreamNames, EachStreamWritesItsOwnHiddenFileBesideTheTargetAndTheLastCommitWins) {
  TTempDir Dir;
  // A name at the system's limit of 255 bytes, in three-byte characters.
  std::string Long;
  while (Long.size() + 3 <= 251) Long += "変";
  Long += ".jpg";
  for (const std::string& Name : {std::string("out.bin"), Long}) {
    SCOPED_TRACE(Name.size());
    const std::string Path = Dir.File(Name);
    TReplacingFileStream First(Path), Second(Path);
    EXPECT_NE(First.TemporaryName(), Second.TemporaryName());
    for (const auto* S : {&First, &Second}) {
      const std::filesystem::path Temporary(S->TemporaryName());
      EXPECT_EQ(Temporary.parent_path(), Dir.Path());
      EXPECT_EQ(Temporary.filename().string()[0], '.');
      EXPECT_TRUE(std::filesystem::is_regular_file(Temporary));
    }
    First.WriteBuffer("first", 5);
    Second.WriteBuffer("second", 6);
    First.Commit();
    EXPECT_EQ(ReadFileBytes(Path), (Bytes{'f', 'i', 'r', 's', 't'}));
    Second.Commit();
    EXPECT_EQ(ReadFileBytes(Path), (Bytes{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{Name});
    std::filesystem::remove(Path);
  }
}

std::string CreateMessage(const std::string& Path, int Error) {
  return "ファイル \"" + Path + "\" を作成できません。" + std::strerror(Error);
}

TEST(ReplacingFileStreamFailures, CreateFailuresNameTheTargetAndLeaveNothing) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("plain"), kEarlier);
  std::filesystem::create_directories(Dir.File("folder/inside"));
  const std::pair<std::string, int> Cases[] = {
      {Dir.File("plain/out.bin"), ENOTDIR},
      {Dir.File("missing/out.bin"), ENOENT},
      {Dir.File("folder"), EISDIR},
  };
  const auto Before = FolderEntries(Dir.Path());
  for (const auto& [Path, Error] : Cases) {
    SCOPED_TRACE(Path);
    try {
      TReplacingFileStream Stream(Path);
      ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& E) {
      EXPECT_EQ(E.Message(), CreateMessage(Path, Error));
    }
    EXPECT_EQ(FolderEntries(Dir.Path()), Before);
    EXPECT_EQ(FolderEntries(Dir.File("folder")), std::vector<std::string>{"inside"});
  }
}

// The name is taken by a folder while the stream writes: the rename fails,
// with the create message for the target, and the temporary file goes.
TEST(ReplacingFileStreamFailures, ACommitThatCannotRenameRaisesTheCreateMessage) {
  TTempDir Dir;
  const std::string Path = Dir.File("out.bin");
  try {
    TReplacingFileStream Stream(Path);
    Stream.WriteBuffer("new", 3);
    std::filesystem::create_directories(Path + "/inside");
    Stream.Commit();
    ADD_FAILURE() << "no exception";
  } catch (const EFCreateError& E) {
    EXPECT_EQ(E.Message(), CreateMessage(Path, EISDIR));
  }
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"out.bin"});
}

// A FIFO with its reader and a device are written where they are; the name
// keeps what it was. A FIFO that nobody reads fails at once, naming it.
TEST(ReplacingFileStreamTargets, DevicesAndFifosAreWrittenDirectly) {
  TTempDir Dir;
  const std::string Fifo = Dir.File("fifo");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const Bytes Content = NewContent();
  for (const std::string& Path : {Fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(Path);
    std::optional<test::TFifoReader> Reader;
    if (Path == Fifo) Reader.emplace(Fifo);
    {
      TReplacingFileStream Stream(Path);
      EXPECT_TRUE(Stream.TemporaryName().empty());
      Stream.WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
      Stream.Commit();
    }
    if (Reader) {
      EXPECT_EQ(Reader->Finish(), Content);
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(Fifo));
  try {
    TReplacingFileStream Stream(Fifo);
    ADD_FAILURE() << "no exception";
  } catch (const EFCreateError& E) {
    EXPECT_EQ(E.Message(), "ファイル \"" + Fifo + "\" を作成できません。" + std::strerror(ENXIO) +
                               " (a FIFO that no process reads)");
  }
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"fifo"});
}

// A commit that must not replace: it writes where no name stands, and
// leaves a file that came to the name while the stream was written (a
// symbolic link too, even one leading nowhere).
TEST(ReplacingFileStream, CommitIfAbsentNeverReplacesWhatCameMeanwhile) {
  for (const char* Came : {"nothing", "file", "dangling link"}) {
    TTempDir Dir;
    const std::string Target = Dir.File("out.bin");
    bool Committed = false;
    {
      TReplacingFileStream Stream(Target);
      const Bytes Content = NewContent();
      Stream.WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
      if (std::string(Came) == "file") WriteFileBytes(Target, kEarlier);
      if (std::string(Came) == "dangling link") {
        ASSERT_EQ(::symlink("missing.bin", Target.c_str()), 0);
      }
      Committed = Stream.CommitIfAbsent();
    }
    EXPECT_EQ(Committed, std::string(Came) == "nothing") << Came;
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"out.bin"}) << Came;
    if (std::string(Came) == "nothing") {
      EXPECT_EQ(ReadFileBytes(Target), NewContent());
    } else if (std::string(Came) == "file") {
      EXPECT_EQ(ReadFileBytes(Target), kEarlier);
    } else {
      EXPECT_TRUE(std::filesystem::is_symlink(Target));
    }
  }
}

}  // namespace
}  // namespace henkan
