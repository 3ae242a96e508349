/*
 * Checks how memory and file streams grow, truncate and fail. The plain Read and Write return the
 * count of bytes they managed, while ReadBuffer and WriteBuffer raise when that falls short. Most
 * failure cases compare both the exception's class name and its exact text, so rewording a message
 * breaks them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/streams.h>
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

TEST(MemoryStream, GrowsAcrossManySmallWritesAndReadsBack) {
  TMemoryStream Stream;
  for (int I = 0; I < 100000; ++I) {
    const uint8_t Byte = static_cast<uint8_t>(I * 7);
    Stream.WriteBuffer(&Byte, 1);
  }
  ASSERT_EQ(Stream.Size(), 100000);
  Stream.SetPosition(0);
  // Samples 11 positions from 0 to 99730; at 9973, for example, 69811 is cut to its low byte, 179.
  for (int I = 0; I < 100000; I += 9973) {
    Stream.SetPosition(I);
    uint8_t Byte = 0;
    Stream.ReadBuffer(&Byte, 1);
    EXPECT_EQ(Byte, static_cast<uint8_t>(I * 7));
  }
}

TEST(MemoryStream, WritingPastTheEndZeroFillsTheGap) {
  TMemoryStream Stream;
  // The position may lie past the end; one byte written at 5 makes the size 6.
  Stream.SetPosition(5);
  const uint8_t Byte = 9;
  Stream.WriteBuffer(&Byte, 1);
  ASSERT_EQ(Stream.Size(), 6);
  EXPECT_EQ(std::memcmp(Stream.Memory(), "\0\0\0\0\0\x09", 6), 0);
}

TEST(MemoryStream, ExactReadRaisesWhenShort) {
  TMemoryStream Stream;
  Stream.WriteBuffer("abc", 3);
  Stream.SetPosition(0);
  char Buffer[4];
  EXPECT_EQ(test::FailureOf([&] { Stream.ReadBuffer(Buffer, 4); }),
            test::Failure("EReadError", "ストリームからの読み取りエラー"));
  // The plain read is not checked.
  Stream.SetPosition(0);
  // Rewound first, so the count does not depend on how far the failed read moved.
  EXPECT_EQ(Stream.Read(Buffer, 4), 3);
}

TEST(MemoryStream, ExactWriteRaisesWhenTheTargetTakesFewerBytes) {
  test::TLimitedStream Stream(2);
  EXPECT_EQ(Stream.Write("abc", 3), 2);
  EXPECT_EQ(test::FailureOf([&] { Stream.WriteBuffer("abc", 3); }),
            test::Failure("EWriteError", "ストリームへの書き込みエラー"));
}

TEST(FileStream, OpenFailureNamesTheExpandedPathAndTheSystemText) {
  test::TTempDir Dir;
  // The spaces around the system's text belong to this message; the create message has none there.
  EXPECT_EQ(test::FailureOf([&] { TFileStream Stream(Dir.File("missing.bmp"), TFileMode::fmOpenRead); }),
            test::Failure("EFOpenError",
                          "ファイル " + Dir.File("missing.bmp") + " は開けません。 No such file or directory "));
}

TEST(FileStream, CreateFailureNamesTheExpandedPathAndTheSystemText) {
  // A folder nobody can write into, even root: one below a plain file.
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("plain"), {0});
  const std::string Path = Dir.File("plain") + "/out.jpg";
  EXPECT_EQ(test::FailureOf([&] { TFileStream Stream(Path, TFileMode::fmCreate); }),
            test::Failure("EFCreateError", "ファイル \"" + Path + "\" を作成できません。Not a directory"));
}

TEST(FileStream, CreateTruncatesAndWritesToAFullDiskFail) {
  test::TTempDir Dir;
  const std::string Path = Dir.File("a.bin");
  // Starts with four bytes, so an empty file afterwards proves the truncation.
  test::WriteFileBytes(Path, {1, 2, 3, 4});
  { TFileStream Stream(Path, TFileMode::fmCreate); }
  EXPECT_TRUE(test::ReadFileBytes(Path).empty());

  // Opening /dev/full succeeds; it is the write that fails, for lack of space.
  TFileStream Full("/dev/full", TFileMode::fmCreate);
  EXPECT_THROW(Full.WriteBuffer("x", 1), EWriteError);
}

TEST(FileStream, RelativeNamesAreExpandedInMessages) {
  EXPECT_EQ(ExpandFileName("/a/b/../c.bmp"), "/a/c.bmp");
  // Only the leading slash is checked, because the rest depends on the working directory.
  EXPECT_EQ(ExpandFileName("x.bmp").front(), '/');
}

}  // namespace
}  // namespace henkan
