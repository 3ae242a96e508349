// Failures and cancellation: libjpeg's errors as EJPEG, streams that refuse
// bytes, the progress listener's silent abort, and what is left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "jpeg/jpeg_glue.h"
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/platform/system.h>
#include "jpeg_test_util.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

// Hashes the coordinates into an opaque colour. The unsigned arithmetic wraps by design, and equal
// coordinates give equal colours, so two bitmaps of one size are identical. Noise also compresses
// badly, which keeps the JPEG output large enough for the short-write cases.
uint32_t Noise(int32_t X, int32_t Y) {
  uint32_t H = static_cast<uint32_t>(X) * 374761393u + static_cast<uint32_t>(Y) * 668265263u;
  H = (H ^ (H >> 13)) * 1274126177u;
  return 0xFF000000u | (H & 0xFFFFFF);
}

std::unique_ptr<TBitmap> MakeBitmap(int32_t W, int32_t H) {
  auto Bitmap = std::make_unique<TBitmap>();
  LoadBmp(*Bitmap, BuildBmp(TrueColorLayout(W, H, 24, Noise)));
  return Bitmap;
}

// E is named by the caller and F deduced. An exception of an unrelated type is not caught here and
// fails the test through gtest; the message has to match exactly, not just in part.
template <class E, class F>
void ExpectRaises(F&& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), Message);
  }
}

struct TTooBig {
  const char* Name;
  int32_t Width, Height;
};

// gtest finds this overload through the argument's namespace and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const TTooBig& C, std::ostream* Os) { *Os << C.Name; }

class TooBig : public testing::TestWithParam<TTooBig> {};

// The failure comes after the file was opened: neither a new file nor an
// emptied earlier one is left behind.
TEST_P(TooBig, RaisesCode41AndLeavesNoFileOrTheEarlierOneAsItWas) {
  const auto Bitmap = MakeBitmap(GetParam().Width, GetParam().Height);
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  TTempDir Dir;
  const std::string Path = Dir.File("big.jpg");
  ExpectRaises<EJPEG>([&] { Image.SaveToFile(Path); }, "JPEG エラー #41");
  EXPECT_FALSE(FileExists(Path));
  // These bytes need not form a valid JPEG, since they are only compared, never decoded.
  const std::vector<uint8_t> Earlier = {0xFF, 0xD8, 'e', 'a', 'r', 'l', 'y'};
  WriteFileBytes(Path, Earlier);
  ExpectRaises<EJPEG>([&] { Image.SaveToFile(Path); }, "JPEG エラー #41");
  EXPECT_EQ(ReadFileBytes(Path), Earlier);
  // Exactly one directory entry may remain, big.jpg itself, so a leftover temporary file would
  // fail here as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);
  // The fragment is not kept as data: the next save tries again.
  EXPECT_EQ(Image.Data().FData, nullptr);
  ExpectRaises<EJPEG>([&] { SavedBytes(Image); }, "JPEG エラー #41");
}

// 65501 is one above libjpeg's limit of 65500 per side. Keeping the other side at 1 tests each
// dimension alone and keeps the bitmap small.
INSTANTIATE_TEST_SUITE_P(Dimensions, TooBig,
                         testing::Values(TTooBig{"Width65501", 65501, 1}, TTooBig{"Height65501", 1, 65501}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Failures, Width65500IsStillWritten) {
  const auto Bitmap = MakeBitmap(65500, 1);
  EXPECT_EQ(DecodeJpeg(CompressToBytes(*Bitmap)).Width, 65500);
}

TEST(Failures, AStreamThatTakesFewerBytesRaisesTheWriteError) {
  const auto Bitmap = MakeBitmap(64, 64);
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  TLimitedStream Short(100);
  ExpectRaises<EWriteError>([&] { Image.SaveToStream(Short); }, "ストリームへの書き込みエラー");
  // The data itself is whole and the next stream gets all of it.
  EXPECT_EQ(DecodeJpeg(SavedBytes(Image)).Width, 64);
}

TEST(Failures, AFolderThatCannotTakeTheFileRaisesTheCreateMessageAndLeavesNoFile) {
  const auto Bitmap = MakeBitmap(8, 8);
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  TTempDir Dir;
  const std::string Path = Dir.File("missing/out.jpg");
  // The parent folder does not exist, so the system's reason is ENOENT. Both the exception's class
  // name and the full text, path included, are compared.
  EXPECT_EQ(FailureOf([&] { Image.SaveToFile(Path); }),
            Failure("EFCreateError", Format(msg::kFCreateError, Path.c_str(), SystemErrorText(ENOENT).c_str())));
  EXPECT_FALSE(FileExists(Path));
}

// --- the destination manager -----------------------------------------------

// Compresses Bitmap through the writer's destination manager into Stream.
void CompressInto(TBitmap& Bitmap, TStream& Stream) {
  jpeg_glue::TCompressContext C;
  jpeg_glue::CreateCompressor(C);
  // Set up as soon as the compressor exists, so that leaving the function by an exception from any
  // later step is covered too.
  jpeg_glue::TCompressorGuard Destroy{reinterpret_cast<j_common_ptr>(&C.Info)};
  // The destination has to be in place before jpeg_start_compress, which already starts output.
  // Each libjpeg call here runs inside Guarded with the same trap, and a failure is expected to
  // leave this function as EJPEG.
  jpeg_glue::Guarded(C.Trap, [&] { jpeg_glue::InstallStreamDestination(&C.Info, Stream); });
  C.Info.image_width = static_cast<JDIMENSION>(Bitmap.Width());
  C.Info.image_height = static_cast<JDIMENSION>(Bitmap.Height());
  C.Info.input_components = 3;
  // Must be set before jpeg_set_defaults, which derives the file's colour space from it.
  // JCS_EXT_BGR is a libjpeg-turbo extension that takes the blue, green, red order of 24-bit
  // bitmap rows without conversion.
  C.Info.in_color_space = JCS_EXT_BGR;
  jpeg_glue::Guarded(C.Trap, [&] {
    jpeg_set_defaults(&C.Info);
    jpeg_start_compress(&C.Info, TRUE);
  });
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    JSAMPROW Row = Bitmap.RowAddress(Y);
    jpeg_glue::Guarded(C.Trap, [&] { jpeg_write_scanlines(&C.Info, &Row, 1); });
  }
  // Finishing writes out what is still buffered, so a stream that is a single byte short fails
  // only here.
  jpeg_glue::Guarded(C.Trap, [&] { jpeg_finish_compress(&C.Info); });
}

struct TShortCase {
  const char* Name;
  int64_t Limit;  // negative: this many bytes fewer than the whole output
};

void PrintTo(const TShortCase& C, std::ostream* Os) { *Os << C.Name; }

class DestinationShortWrite : public testing::TestWithParam<TShortCase> {};

// Compresses the same bitmap twice, first without a limit to learn the full output, then into a
// stream that stops at Limit. A negative limit counts from the end: -1 becomes Whole.Size() - 1.
TEST_P(DestinationShortWrite, IsLibjpegsFileWriteFailure) {
  const auto Bitmap = MakeBitmap(256, 256);
  TMemoryStream Whole;
  CompressInto(*Bitmap, Whole);
  // These two checks keep the cases meaningful: the output must reach a fourth 4096-byte buffer,
  // and its last buffer must be only partly filled.
  ASSERT_GT(Whole.Size(), 3 * 4096);
  ASSERT_NE(Whole.Size() % 4096, 0);
  const int64_t Limit = GetParam().Limit >= 0 ? GetParam().Limit : Whole.Size() + GetParam().Limit;
  TLimitedStream Short(Limit);
  ExpectRaises<EJPEG>([&] { CompressInto(*Bitmap, Short); }, "JPEG エラー #37");
  // The bytes that did fit must be an exact prefix of the full output, with nothing dropped or
  // reordered before the failure.
  EXPECT_EQ(std::vector<uint8_t>(Short.Memory(), Short.Memory() + Short.Size()),
            std::vector<uint8_t>(Whole.Memory(), Whole.Memory() + Limit));
}

// Below 4096 the first full buffer falls short; one byte short of the
// whole output only the final, partly filled buffer does.
INSTANTIATE_TEST_SUITE_P(Limits, DestinationShortWrite,
                         testing::Values(TShortCase{"Nothing", 0}, TShortCase{"FirstBuffer", 100},
                                         TShortCase{"FourthBuffer", 3 * 4096 + 5}, TShortCase{"LastBuffer", -1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- progress ----------------------------------------------------------------

struct TReport {
  TProgressStage Stage;
  int Percent;
};

// A clock that moves 600 ms on every look, so that every hook call reports.
uint32_t FastClock() {
  // The first reading is 1600, the next 2200. The value is not reset between tests, so only the
  // difference between readings matters.
  static uint32_t Now = 1000;
  return Now += 600;
}

class ProgressTest : public testing::Test {
 protected:
  // ProgressTickCount is shared by the whole process, so TearDown has to put the real clock back
  // or later tests would run on the fast one.
  void SetUp() override { jpeg_glue::ProgressTickCount = FastClock; }
  void TearDown() override { jpeg_glue::ProgressTickCount = GetTickCount; }

  void Listen(TJPEGImage& Image, std::function<void(TProgressStage)> Then = nullptr) {
    Image.SetOnProgress([this, Then](TObject*, TProgressStage Stage, uint8_t Percent, bool Redraw, const TRect& R,
                                     const std::string& Msg) {
      EXPECT_FALSE(Redraw);
      EXPECT_EQ(R, TRect{});
      EXPECT_TRUE(Msg.empty());
      // Recorded before Then runs, so a report whose listener throws is still in the list.
      Reports.push_back({Stage, Percent});
      if (Then) Then(Stage);
    });
  }

  std::vector<TReport> Reports;
};

TEST_F(ProgressTest, ReportsStartRisingPercentagesAndEnd) {
  const auto Bitmap = MakeBitmap(16, 50);
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  Listen(Image);
  Image.Compress();
  // Start, end and at least two running reports, so that the rise is checked on at least one pair.
  ASSERT_GE(Reports.size(), 4u);
  EXPECT_EQ(Reports.front().Stage, TProgressStage::psStarting);
  EXPECT_EQ(Reports.front().Percent, 0);
  EXPECT_EQ(Reports.back().Stage, TProgressStage::psEnding);
  EXPECT_EQ(Reports.back().Percent, 100);
  int Last = 0;
  // Skips the first and last reports. Last starts at 0, so the first running report must already
  // be above 0 %, and a repeated percentage fails.
  for (size_t I = 1; I + 1 < Reports.size(); ++I) {
    EXPECT_EQ(Reports[I].Stage, TProgressStage::psRunning);
    EXPECT_GT(Reports[I].Percent, Last);
    EXPECT_LT(Reports[I].Percent, 100);
    Last = Reports[I].Percent;
  }
}

TEST_F(ProgressTest, RealClockThrottlesTheRunningReports) {
  // Replaces the fast clock that SetUp has just installed.
  jpeg_glue::ProgressTickCount = GetTickCount;
  const auto Bitmap = MakeBitmap(16, 50);
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  Listen(Image);
  Image.Compress();
  // A compression this small is over long before 500 ms.
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(Reports[1].Stage, TProgressStage::psEnding);
}

TEST_F(ProgressTest, AFailureEndsWithZeroPercent) {
  const auto Bitmap = MakeBitmap(65501, 1);
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  Listen(Image);
  EXPECT_THROW(Image.Compress(), EJPEG);
  // Only start and end: the width is refused before any running report is made.
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(Reports[1].Stage, TProgressStage::psEnding);
  EXPECT_EQ(Reports[1].Percent, 0);
}

struct TCancelCase {
  const char* Name;
  TProgressStage At;
  bool Silent;  // EAbort; else EConvertError, which passes on
};

void PrintTo(const TCancelCase& C, std::ostream* Os) { *Os << C.Name; }

class Cancellation : public ProgressTest, public testing::WithParamInterface<TCancelCase> {};

TEST_P(Cancellation, LeavesNoDataAndALaterSaveCompressesAgain) {
  const TCancelCase& C = GetParam();
  const auto Bitmap = MakeBitmap(16, 50);
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  bool Raised = false;
  // Throws on the first report of the chosen stage only. Reports that follow, such as the end
  // after an abort while running, are recorded without a second throw.
  Listen(Image, [&](TProgressStage Stage) {
    if (Stage != C.At || Raised) return;
    Raised = true;
    if (C.Silent) throw EAbort("操作は中止されました");
    throw EConvertError("listener failed");
  });
  TMemoryStream Out;
  if (C.Silent) {
    // EAbort is swallowed inside SaveToStream, so the caller sees a normal return and can tell the
    // cancellation only by the empty stream.
    EXPECT_NO_THROW(Image.SaveToStream(Out));
    EXPECT_EQ(Out.Size(), 0);
  } else {
    ExpectRaises<EConvertError>([&] { Image.SaveToStream(Out); }, "listener failed");
  }
  EXPECT_TRUE(Raised);
  // Holds for AbortAtEnd too, where the abort comes with the last report: the data is dropped,
  // while the bitmap stays as the source for the next save.
  EXPECT_EQ(Image.Data().FData, nullptr);
  EXPECT_TRUE(Image.HasBitmap());
  if (C.At == TProgressStage::psRunning) {
    // The compressor was running: the end is still reported, at 0 %.
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back().Stage, TProgressStage::psEnding);
    EXPECT_EQ(Reports.back().Percent, 0);
  }
  Image.SetOnProgress(nullptr);
  // The image's quality was never set, so equality with a fresh compression at 90 also pins the
  // default.
  EXPECT_EQ(SavedBytes(Image), CompressToBytes(*Bitmap, 90));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Cancellation,
    testing::Values(TCancelCase{"AbortAtStart", TProgressStage::psStarting, true},
                    TCancelCase{"AbortWhileRunning", TProgressStage::psRunning, true},
                    TCancelCase{"AbortAtEnd", TProgressStage::psEnding, true},
                    TCancelCase{"FailWhileRunning", TProgressStage::psRunning, false},
                    TCancelCase{"FailAtStart", TProgressStage::psStarting, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ProgressTest, AbortedImageSharingItsHolderLeavesThePartnerWithoutFragments) {
  const auto Bitmap = MakeBitmap(16, 50);
  TJPEGImage Partner;
  Partner.Assign(Bitmap.get());
  TJPEGImage Image;
  Image.Assign(&Partner);  // shares the holder, which has no data yet
  Listen(Image, [](TProgressStage Stage) {
    // Throws on every running report, yet Compress is called without a catch: it must absorb
    // EAbort itself, just as SaveToStream does.
    if (Stage == TProgressStage::psRunning) throw EAbort("操作は中止されました");
  });
  Image.Compress();
  EXPECT_EQ(Partner.Data().FData, nullptr);
  // Partner has no listener, so its save runs through and compresses from the shared holder's
  // bitmap.
  EXPECT_EQ(DecodeJpeg(SavedBytes(Partner)).Height, 50);
}

}  // namespace
}  // namespace henkan::test
