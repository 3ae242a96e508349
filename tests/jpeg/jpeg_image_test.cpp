// The JPEG image as an object: what Assign shares, when data is made and
// reused, what the options drop, and JPEG data taken back in.
#include <gtest/gtest.h>

#include <henkan/formats/picture_registry.h>
#include "jpeg/jpeg_messages.h"
#include "jpeg_test_util.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

// Packs one opaque pixel as 0xAARRGGBB. Multiplication binds tighter than the mask, so each
// channel wraps at 256: X = 29 gives red 261 & 255 = 5. Red follows the column, green the row and
// blue both, so shifted or flipped pictures come out different.
uint32_t Picture(int32_t X, int32_t Y) {
  return 0xFF000000u | static_cast<uint32_t>(X * 9 & 255) << 16 | static_cast<uint32_t>(Y * 13 & 255) << 8 |
         static_cast<uint32_t>((X ^ Y) * 7 & 255);
}

// The bitmap is filled by loading a BMP built in memory, so it holds what the BMP reader makes of
// a 24-bit file. The caller owns it and can share its raster with several images.
std::unique_ptr<TBitmap> MakeBitmap(int32_t W = 24, int32_t H = 18) {
  auto Bitmap = std::make_unique<TBitmap>();
  LoadBmp(*Bitmap, BuildBmp(TrueColorLayout(W, H, 24, Picture)));
  return Bitmap;
}

TEST(JPEGImage, StartsEmptyWithTheDefaultSettings) {
  TJPEGImage Image;
  EXPECT_TRUE(Image.Empty());
  EXPECT_FALSE(Image.HasBitmap());
  EXPECT_EQ(Image.Width(), 0);
  EXPECT_EQ(Image.CompressionQuality(), 90);
  EXPECT_FALSE(Image.Grayscale());
  EXPECT_EQ(Image.Performance(), TJPEGPerformance::jpBestQuality);
  EXPECT_EQ(Image.Scale(), TJPEGScale::jsFullSize);
  EXPECT_TRUE(Image.Smoothing());
  EXPECT_FALSE(Image.ProgressiveEncoding());
  EXPECT_FALSE(Image.ProgressiveDisplay());
}

TEST(JPEGImage, AssigningABitmapSharesItsRasterAndCompressesNothing) {
  auto Bitmap = MakeBitmap();
  int Changes = 0;
  TJPEGImage Image;
  Image.SetOnChange([&](TObject*) { ++Changes; });
  Image.Assign(Bitmap.get());
  // One reference is the bitmap's own and the second is the image's. A count of 1 would mean that
  // the pixels had been copied.
  EXPECT_EQ(Bitmap->Image()->RefCount(), 2);
  // The data holder exists already, but its bytes stay null until a save or an explicit request
  // compresses the bitmap.
  EXPECT_EQ(Image.Data().FData, nullptr);
  EXPECT_EQ(Image.Width(), 24);
  EXPECT_EQ(Image.Height(), 18);
  EXPECT_FALSE(Image.Empty());
  EXPECT_EQ(Changes, 0);
}

// The first save compresses at 75 and the image keeps that data, so the second save returns the
// same bytes although the quality is 20 by then.
TEST(JPEGImage, SavingTwiceWritesTheSameDataEvenAfterAQualityChange) {
  auto Bitmap = MakeBitmap();
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  Image.SetCompressionQuality(75);
  const auto First = SavedBytes(Image);
  Image.SetCompressionQuality(20);
  EXPECT_EQ(SavedBytes(Image), First);
  // A new Assign makes new data with the quality now set.
  Image.Assign(Bitmap.get());
  const auto Third = SavedBytes(Image);
  EXPECT_LT(Third.size(), First.size());
  // Quality 20 scales the tables by 5000 / 20 = 250 percent, so the first entry is (16 × 250 + 50)
  // / 100 = 40 in whole numbers.
  EXPECT_EQ(DecodeJpeg(Third).LuminanceQuant0, 40);
}

TEST(JPEGImage, AssigningAnotherJPEGImageSharesItsData) {
  auto Bitmap = MakeBitmap();
  TJPEGImage Source;
  Source.Assign(Bitmap.get());
  // Saving first makes the source compress, so that there is data for the copy to share.
  const auto Bytes = SavedBytes(Source);
  TJPEGImage Copy;
  Copy.Assign(&Source);
  // Comparing addresses shows that both images use one holder. Equal bytes in two holders would
  // not pass.
  EXPECT_EQ(&Copy.Data(), &Source.Data());
  EXPECT_TRUE(Copy.HasBitmap());
  EXPECT_TRUE(Copy.Equals(&Source));
  EXPECT_EQ(SavedBytes(Copy), Bytes);
  // Compressing one of them again leaves the other's data alone.
  Copy.SetCompressionQuality(30);
  Copy.Compress();
  // Compress has to put its result into a new holder. Writing into the shared one would change
  // what Source saves.
  EXPECT_NE(&Copy.Data(), &Source.Data());
  EXPECT_EQ(SavedBytes(Source), Bytes);
  EXPECT_FALSE(Copy.Equals(&Source));
}

// With no bytes to compare, equality rests on the holder itself. B took over A's by Assign, while
// C still has its own and counts as different although it is just as empty. An object of another
// class is unequal too.
TEST(JPEGImage, AssigningImagesWithoutDataComparesTheirHolders) {
  TJPEGImage A, B, C;
  B.Assign(&A);
  EXPECT_TRUE(B.Equals(&A));
  EXPECT_FALSE(C.Equals(&A));
  TBitmap NotJpeg;
  EXPECT_FALSE(A.Equals(&NotJpeg));
}

// Image has a bitmap but no data yet. Blank has neither, so taking over its state must also clear
// the bitmap, or the old picture would live on.
TEST(JPEGImage, AssigningFromAnImageWithoutBitmapDropsTheOldBitmap) {
  auto Bitmap = MakeBitmap();
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  TJPEGImage Blank;
  Image.Assign(&Blank);
  EXPECT_FALSE(Image.HasBitmap());
  EXPECT_TRUE(Image.Empty());
}

TEST(JPEGImage, AssigningItsOwnDecodedBitmapBackKeepsThePicture) {
  auto Bitmap = MakeBitmap();
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  TBitmap Decoded;
  Decoded.Assign(&Image);
  // The bitmap handed back was obtained from this very image, so Assign must not lose the picture
  // while it replaces what the image holds.
  Image.Assign(&Decoded);
  EXPECT_EQ(Image.Width(), 24);
  EXPECT_EQ(DecodeJpeg(SavedBytes(Image)).Width, 24);
}

TEST(JPEGImage, AssigningAnUnrelatedObjectRaisesTheConversionMessage) {
  TJPEGImage Image;
  // This local hides the pixel function of the same name for the rest of the test.
  TPicture Picture;
  EXPECT_EQ(test::FailureOf([&] { Image.Assign(&Picture); }),
            test::Failure("EConvertError", "TPicture を TJPEGImage に代入することはできません"));
}

TEST(JPEGImage, SizeCannotBeChanged) {
  TJPEGImage Image;
  const std::function<void()> Writes[] = {[&] { Image.SetWidth(5); }, [&] { Image.SetHeight(5); },
                                          [&] { Image.SetSize(5, 5); }};
  // Each setter gets its own try block, so one that fails to raise is reported and the others
  // still run. An exception of another class leaves the loop and fails the test.
  for (const auto& Write : Writes) {
    try {
      Write();
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphicOperation& E) {
      EXPECT_EQ(E.Message(), "JPEG イメージのサイズは変更できません");
    }
  }
}

TEST(JPEGImage, DecodingOptionsDropTheBitmapOnlyWhenTheyChange) {
  // Same writes the value a new image already has and Different writes another one. The pairs show
  // that the comparison with the old value decides whether the bitmap goes.
  struct TSetter {
    const char* Name;
    std::function<void(TJPEGImage&)> Same, Different;
  };
  const TSetter Setters[] = {
      {"Grayscale", [](TJPEGImage& I) { I.SetGrayscale(false); }, [](TJPEGImage& I) { I.SetGrayscale(true); }},
      {"PixelFormat", [](TJPEGImage& I) { I.SetPixelFormat(I.PixelFormat()); },
       [](TJPEGImage& I) {
         // The value is chosen against the current one, so the call is a real change whichever
         // pixel format a new image starts with.
         I.SetPixelFormat(I.PixelFormat() == TJPEGPixelFormat::jf8Bit ? TJPEGPixelFormat::jf24Bit
                                                                      : TJPEGPixelFormat::jf8Bit);
       }},
      {"Performance", [](TJPEGImage& I) { I.SetPerformance(TJPEGPerformance::jpBestQuality); },
       [](TJPEGImage& I) { I.SetPerformance(TJPEGPerformance::jpBestSpeed); }},
      {"Scale", [](TJPEGImage& I) { I.SetScale(TJPEGScale::jsFullSize); },
       [](TJPEGImage& I) { I.SetScale(TJPEGScale::jsHalf); }},
      {"Smoothing", [](TJPEGImage& I) { I.SetSmoothing(true); }, [](TJPEGImage& I) { I.SetSmoothing(false); }},
  };
  auto Bitmap = MakeBitmap();
  for (const TSetter& S : Setters) {
    SCOPED_TRACE(S.Name);
    // A new image for each setter keeps a bitmap dropped in one round from affecting the next. The
    // source bitmap can be shared, as Assign only adds a reference.
    TJPEGImage Image;
    int Changes = 0;
    Image.SetOnChange([&](TObject*) { ++Changes; });
    Image.Assign(Bitmap.get());
    S.Same(Image);
    EXPECT_TRUE(Image.HasBitmap());
    EXPECT_EQ(Changes, 0);
    S.Different(Image);
    EXPECT_FALSE(Image.HasBitmap());
    EXPECT_EQ(Changes, 1);
    // Nothing is left to compress: the save raises and writes nothing.
    TMemoryStream Out;
    // Nothing was compressed before the option changed, so the dropped bitmap was the image's sole
    // source of a picture.
    EXPECT_THROW(Image.SaveToStream(Out), EJPEG);
    EXPECT_EQ(Out.Size(), 0);
  }
}

TEST(JPEGImage, AnEmptyBitmapSavesNoFile) {
  TBitmap Empty;
  TJPEGImage Image;
  Image.Assign(&Empty);
  TTempDir Dir;
  EXPECT_EQ(test::FailureOf([&] { Image.SaveToFile(Dir.File("empty.jpg")); }),
            test::Failure("EJPEG", "空の JPEG イメージを保存できません"));
  // The failed save must leave no file behind, not even one of zero length.
  EXPECT_FALSE(FileExists(Dir.File("empty.jpg")));
  EXPECT_TRUE(Image.Empty());
}

// --- JPEG data taken in -----------------------------------------------------

TEST(JPEGData, LoadFromStreamTakesFileBytesAsTheData) {
  TTempDir Dir;
  const std::string BmpPath = Dir.File("in.bmp");
  WriteFileBytes(BmpPath, BuildBmp(TrueColorLayout(37, 21, 24, Picture)));
  const auto Cjpeg = CjpegOf(BmpPath);
  TTempDir Out;
  WriteFileBytes(Out.File("c.jpg"), Cjpeg);
  TJPEGImage Image;
  Image.LoadFromFile(Out.File("c.jpg"));
  EXPECT_EQ(Image.Width(), 37);
  EXPECT_EQ(Image.Height(), 21);
  // The size is known after loading, yet no bitmap has been made: decoding waits until the pixels
  // are asked for.
  EXPECT_FALSE(Image.HasBitmap());
  EXPECT_EQ(SavedBytes(Image), Cjpeg);
  // Our own compression of the same picture is the same data.
  TBitmap Bitmap;
  Bitmap.LoadFromFile(BmpPath);
  TJPEGImage Ours;
  Ours.Assign(&Bitmap);
  // A new image starts at 90, while cjpeg's default is 75. The quality must be set before
  // JPEGNeeded, which makes the data that is then compared.
  Ours.SetCompressionQuality(75);
  Ours.JPEGNeeded();
  // The two images were filled separately and share no holder, so equality here comes from the
  // bytes.
  EXPECT_TRUE(Ours.Equals(&Image));
}

TEST(JPEGData, AssigningToABitmapDecodesTheData) {
  auto Bitmap = MakeBitmap(40, 24);
  const auto Bytes = CompressToBytes(*Bitmap);
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Writing leaves the position at the end, and loading reads from the current position.
  Stream.SetPosition(0);
  TJPEGImage Image;
  Image.LoadFromStream(Stream);
  TBitmap Decoded;
  Decoded.Assign(&Image);
  const TDecodedJpeg Reference = DecodeJpeg(Bytes);
  ASSERT_EQ(Decoded.Width(), Reference.Width);
  ASSERT_EQ(Decoded.Height(), Reference.Height);
  for (int32_t Y = 0; Y < Decoded.Height(); ++Y)
    for (int32_t X = 0; X < Decoded.Width(); ++X) {
      const uint32_t P = PixelAt(Decoded, X, Y);
      const uint8_t* R = Reference.At(X, Y);
      // The mask removes the bitmap's alpha byte, and the reference's R, G, B bytes are packed in
      // the same order. The assertion stops at the first differing pixel instead of reporting
      // hundreds.
      ASSERT_EQ(P & 0xFFFFFF, static_cast<uint32_t>(R[0] << 16 | R[1] << 8 | R[2])) << X << "," << Y;
    }
}

TEST(JPEGData, ScaledSizeIsRoundedUp) {
  const auto Bytes = CompressToBytes(*MakeBitmap(37, 21));
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.SetPosition(0);
  TJPEGImage Image;
  Image.LoadFromStream(Stream);
  Image.SetScale(TJPEGScale::jsQuarter);
  // 37 / 4 = 9.25 becomes 10 and 21 / 4 = 5.25 becomes 6. The image reports this before decoding,
  // and the decoded bitmap must agree with it.
  EXPECT_EQ(Image.Width(), 10);
  EXPECT_EQ(Image.Height(), 6);
  TBitmap Decoded;
  Decoded.Assign(&Image);
  EXPECT_EQ(Decoded.Width(), 10);
  EXPECT_EQ(Decoded.Height(), 6);
}

TEST(JPEGData, BytesThatAreNoJPEGAreRefusedAndTheImageKept) {
  auto Bitmap = MakeBitmap();
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  TMemoryStream Garbage;
  // The count of 15 covers the text without its terminating zero.
  Garbage.WriteBuffer("not a jpeg file", 15);
  Garbage.SetPosition(0);
  EXPECT_EQ(test::FailureOf([&] { Image.LoadFromStream(Garbage); }),
            test::Failure("EJPEG", "JPEG エラー #53"));  // no start-of-image marker
  // The refused load must not have touched the earlier state: the bitmap assigned before is still
  // there.
  EXPECT_TRUE(Image.HasBitmap());
  EXPECT_EQ(Image.Width(), 24);
}

TEST(JPEGData, WriteDataAndReadDataRoundTrip) {
  auto Bitmap = MakeBitmap();
  TJPEGImage Image;
  Image.Assign(Bitmap.get());
  const auto Bytes = SavedBytes(Image);
  TMemoryStream Form;
  Image.WriteData(Form);
  ASSERT_EQ(Form.Size(), static_cast<int64_t>(Bytes.size()) + 4);
  // The four bytes in front of the data are its length, lowest byte first.
  EXPECT_EQ(Form.Memory()[0] | Form.Memory()[1] << 8 | Form.Memory()[2] << 16 | Form.Memory()[3] << 24,
            static_cast<int>(Bytes.size()));
  Form.SetPosition(0);
  TJPEGImage Back;
  Back.ReadData(Form);
  EXPECT_EQ(SavedBytes(Back), Bytes);

  // An image without data writes a zero length and reads back empty.
  TJPEGImage Blank;
  TMemoryStream BlankForm;
  Blank.WriteData(BlankForm);
  EXPECT_EQ(BlankForm.Size(), 4);
  BlankForm.SetPosition(0);
  // Back still holds the data of the first round trip, so this also shows that a zero length
  // clears an image that was full.
  Back.ReadData(BlankForm);
  EXPECT_TRUE(Back.Empty());
}

TEST(JPEGData, ReadDataRefusesALengthBeyondTheStream) {
  TMemoryStream Form;
  // The prefix reads as length 0x7FFFFFFF, or 2147483647, but two bytes follow. The length has to
  // be checked against the stream, and the failure is a read error, not a JPEG error.
  const uint8_t Prefix[] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xD8};
  Form.WriteBuffer(Prefix, sizeof(Prefix));
  Form.SetPosition(0);
  TJPEGImage Image;
  EXPECT_THROW(Image.ReadData(Form), EReadError);
}

TEST(JPEGRegistration, BothExtensionsAreBuiltIn) {
  // The lookup takes the extension without a dot and in either case.
  for (const char* Extension : {"jpg", "JPEG"}) {
    SCOPED_TRACE(Extension);
    const auto Format = FindFileFormat(Extension);
    ASSERT_TRUE(Format.has_value());
    EXPECT_EQ(Format->Description, "JPEG イメージファイル");
    EXPECT_NE(dynamic_cast<TJPEGImage*>(Format->Create().get()), nullptr);
  }
}

}  // namespace
}  // namespace henkan::test
