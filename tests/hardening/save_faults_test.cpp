// Saving each format where writing fails: a stream that refuses bytes
// after N, a device that is full, a file system that is full, a read-only
// folder or earlier output, a file that cannot grow past N bytes, a failure
// raised while the file is being written. Each ends in the right exception
// with its message, never in success for a file cut short, and leaves the
// folder as it was: an earlier output byte for byte, no new file and no
// temporary one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <henkan/front_end/actions.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include "child_process.h"
#include "encoders.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

// A small 32-bit picture with gradients and alpha, loaded as the window's
// 32-bit action loads its file.
std::unique_ptr<TBitmap> Picture() {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
  LoadBmp(*Bitmap, BuildBmp(TrueColorLayout(29, 17, 32, [](int X, int Y) {
    return static_cast<uint32_t>((X * 9) | (Y * 15) << 8 | ((X * Y) & 0xFF) << 16 | (X * 8 + 20) << 24);
  })));
  return Bitmap;
}

std::vector<uint8_t> Bytes(TMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

std::vector<uint8_t> Encoded(const TEncoder& E, TBitmap& Bitmap) {
  TMemoryStream Whole;
  E.Save(Bitmap, Whole);
  return Bytes(Whole);
}

std::string NameOf(const std::string& Path) { return std::filesystem::path(Path).filename(); }

std::string CreateMessage(const std::string& Path, int Error) {
  return Failure("EFCreateError",
                 Format(msg::kFCreateError, ExpandFileName(Path).c_str(), SystemErrorText(Error).c_str()));
}

const std::vector<uint8_t> kEarlier(5000, 'e');  // longer than any output here

class SaveFaults : public testing::TestWithParam<TEncoder> {
 protected:
  void SetUp() override {
    Format = FindActionFormat(GetParam().Name);
    ASSERT_NE(Format, nullptr);
    Bitmap = Picture();
    Full = Encoded(GetParam(), *Bitmap);
    ASSERT_GT(Full.size(), 100u);
    ASSERT_LT(Full.size(), kEarlier.size());
  }
  std::string OutputIn(const std::string& Folder) const {
    return ActionOutputPath(Folder + "/", "502_32bit.bmp", GetParam().Extension);
  }

  const TActionFormat* Format = nullptr;
  std::unique_ptr<TBitmap> Bitmap;
  std::vector<uint8_t> Full;
};

TEST_P(SaveFaults, AStreamRefusingBytesAfterNRaisesTheWriteErrorAfterWritingN) {
  std::vector<size_t> Limits;
  for (size_t N = 0; N < std::min<size_t>(Full.size(), 400); ++N) Limits.push_back(N);
  for (size_t N = 400; N < Full.size(); N += 61) Limits.push_back(N);
  Limits.insert(Limits.end(), {Full.size() - 2, Full.size() - 1, Full.size(), Full.size() + 1});
  for (const size_t N : Limits) {
    SCOPED_TRACE("refusing bytes after " + std::to_string(N) + " of " + std::to_string(Full.size()));
    TLimitedStream Stream(static_cast<int64_t>(N));
    const std::string Error = FailureOf([&] { GetParam().Save(*Bitmap, Stream); });
    const size_t Taken = std::min(N, Full.size());
    ASSERT_EQ(Error, N < Full.size() ? Failure("EWriteError", msg::kWriteError) : "");
    ASSERT_EQ(Bytes(Stream), std::vector<uint8_t>(Full.begin(), Full.begin() + static_cast<ptrdiff_t>(Taken)));
  }
}

TEST_P(SaveFaults, AFullDiskRaisesTheWriteError) {
  ASSERT_TRUE(FileExists("/dev/full"));
  EXPECT_EQ(FailureOf([&] { Format->Encode(*Bitmap, "/dev/full"); }), Failure("EWriteError", msg::kWriteError));
}

// The folders of these cases: a writable parent, so that "nobody" can reach
// a read-only folder inside it.
class TFolders {
 public:
  TFolders() : ReadOnly(Dir.File("read-only")) {
    std::filesystem::permissions(Dir.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    std::filesystem::create_directory(ReadOnly);
  }
  void Seal() { ::chmod(ReadOnly.c_str(), 0555); }

  TTempDir Dir;
  std::string ReadOnly;
};

// What the unprivileged user meets: an earlier output (of that mode, or
// none) in a folder that is sealed or not. A file the user may not write
// fails as a plain create fails on it; a folder that takes no new file
// cannot take the replacement either, even where the earlier file could be
// written in place.
struct TPermissionCase {
  const char* Name;
  int EarlierMode;  // -1: no earlier output
  bool SealFolder;
};

const TPermissionCase kPermissionCases[] = {
    {"NoEarlierInReadOnlyFolder", -1, true},
    {"WritableEarlierInReadOnlyFolder", 0666, true},
    {"ReadOnlyEarlierInReadOnlyFolder", 0444, true},
    {"ReadOnlyEarlierInWritableFolder", 0444, false},
};

TEST_P(SaveFaults, WhatTheUserMayNotWriteGetsTheCreateMessageAndIsLeftAsItWas) {
  for (const TPermissionCase& C : kPermissionCases) {
    SCOPED_TRACE(C.Name);
    TFolders Folders;
    ::chmod(Folders.ReadOnly.c_str(), 0777);
    const std::string Path = OutputIn(Folders.ReadOnly);
    if (C.EarlierMode >= 0) {
      WriteFileBytes(Path, kEarlier);
      ::chmod(Path.c_str(), static_cast<mode_t>(C.EarlierMode));
    }
    if (C.SealFolder) Folders.Seal();
    const std::string Error = RunInChild({.Unprivileged = true}, [&] {
      return FailureOf([&] { Format->Encode(*Bitmap, Path); });
    });
    EXPECT_EQ(Error, CreateMessage(Path, EACCES));
    if (C.EarlierMode >= 0) {
      EXPECT_EQ(ReadFileBytes(Path), kEarlier);
      EXPECT_EQ(FolderEntries(Folders.ReadOnly), std::vector<std::string>{NameOf(Path)});
    } else {
      EXPECT_TRUE(FolderEntries(Folders.ReadOnly).empty());
    }
  }
}

// A missing folder and a file standing where the folder should be fail for
// every user, root included.
TEST_P(SaveFaults, AFolderThatIsNoFolderRaisesTheCreateMessage) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("plain-file"), {1, 2, 3});
  const std::string UnderFile = OutputIn(Dir.File("plain-file"));
  const std::string UnderMissing = OutputIn(Dir.File("missing"));
  EXPECT_EQ(FailureOf([&] { Format->Encode(*Bitmap, UnderFile); }), CreateMessage(UnderFile, ENOTDIR));
  EXPECT_EQ(FailureOf([&] { Format->Encode(*Bitmap, UnderMissing); }), CreateMessage(UnderMissing, ENOENT));
  EXPECT_EQ(ReadFileBytes(Dir.File("plain-file")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_P(SaveFaults, AFileThatCannotGrowPastNBytesRaisesTheWriteErrorAndKeepsTheEarlierOutput) {
  TTempDir Dir;
  const std::string Path = OutputIn(Dir.Path());
  WriteFileBytes(Path, kEarlier);
  for (const size_t N : {size_t{0}, size_t{1}, size_t{13}, Full.size() / 2, Full.size() - 1}) {
    SCOPED_TRACE("files limited to " + std::to_string(N) + " bytes of " + std::to_string(Full.size()));
    const std::string Error = RunInChild({.FileSizeLimit = static_cast<int64_t>(N)}, [&] {
      return FailureOf([&] { Format->Encode(*Bitmap, Path); });
    });
    EXPECT_EQ(Error, Failure("EWriteError", msg::kWriteError));
    EXPECT_EQ(ReadFileBytes(Path), kEarlier);
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{NameOf(Path)});
  }
  // With room enough the same file is written whole.
  EXPECT_EQ(RunInChild({.FileSizeLimit = static_cast<int64_t>(Full.size())},
                       [&] { return FailureOf([&] { Format->Encode(*Bitmap, Path); }); }),
            "");
  EXPECT_EQ(ReadFileBytes(Path), Full);
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{NameOf(Path)});
}

// A file system with no room left: the temporary file is made, its first
// write fails. Run in a mount namespace of the child's own.
TEST_P(SaveFaults, AFullFileSystemRaisesTheWriteErrorAndKeepsTheEarlierOutput) {
  TTempDir Dir;
  const std::string Path = OutputIn(Dir.Path());
  const std::string Outcome = RunInChild({}, [&] {
    const std::string Earlier(kEarlier.begin(), kEarlier.end());
    if (std::string Why = MountFullFileSystem(Dir.Path(), 64 * 1024, NameOf(Path), Earlier); !Why.empty())
      return "skip: " + Why;
    const std::string Error = FailureOf([&] { Format->Encode(*Bitmap, Path); });
    const bool Kept = ReadFileBytes(Path) == kEarlier;
    return Error + (Kept ? "" : "; earlier output changed") + "; left: " + testing::PrintToString(FolderEntries(Dir.Path()));
  });
  if (Outcome.rfind("skip: ", 0) == 0) GTEST_SKIP() << Outcome;
  EXPECT_EQ(Outcome, Failure("EWriteError", msg::kWriteError) + "; left: " +
                         testing::PrintToString(std::vector<std::string>{NameOf(Path), "filler"}));
}

// A failure of another kind at each point the encoder reports progress while
// saving (JPEG before its first byte, GIF after each frame's bytes).
TEST_P(SaveFaults, AFailureRaisedWhileSavingKeepsTheEarlierOutput) {
  TTempDir Dir;
  const std::string Path = OutputIn(Dir.Path());
  WriteFileBytes(Path, kEarlier);
  for (int FailingReport = 1;; ++FailingReport) {
    SCOPED_TRACE("failing at progress report " + std::to_string(FailingReport) + " of the save");
    bool Saving = false;
    int Reports = 0;
    const auto Graphic = Format->Prepare(*Bitmap, [&](TObject*, TProgressStage, uint8_t, bool, const TRect&,
                                                      const std::string&) {
      if (Saving && ++Reports == FailingReport) throw EOutOfMemory(msg::kOutOfMemory);
    });
    Saving = true;
    const std::string Error = FailureOf([&] { Graphic->SaveToFile(Path); });
    if (Error.empty()) {
      EXPECT_EQ(ReadFileBytes(Path), Full) << "every report passed, the save completes";
      break;
    }
    EXPECT_EQ(Error, Failure("EOutOfMemory", msg::kOutOfMemory));
    EXPECT_EQ(ReadFileBytes(Path), kEarlier);
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{NameOf(Path)});
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveFaults, testing::ValuesIn(Encoders()),
                         [](const testing::TestParamInfo<TEncoder>& Info) { return EncoderName(Info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SaveFaults);

}  // namespace
}  // namespace henkan::test
