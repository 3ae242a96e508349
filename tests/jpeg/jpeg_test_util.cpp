/*
 * Turns JPEG bytes into checked header facts and RGB pixels, and makes such bytes with TJPEGImage
 * in memory or the cjpeg program. CompressToBytes ends in SavedBytes; CjpegOf goes through a
 * temporary file instead.
 */
#include "jpeg_test_util.h"

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace henkan::test {

TDecodedJpeg DecodeJpeg(const std::vector<uint8_t>& Bytes) {
  TDecodedJpeg Result;
  // Only the base part is assigned; RGB stays empty until both readers have succeeded.
  static_cast<readback::TJpegStructure&>(Result) = readback::ReadJpegStructure(Bytes);
  const readback::TPicture Picture = readback::Decode(readback::TFormat::Jpeg, Bytes);
  if (!Result.Problem.empty() || !Picture.Decoded()) {
    ADD_FAILURE() << "libjpeg rejects the bytes: " << Result.Problem << Picture.Problem;
    return TDecodedJpeg{};
  }
  // Four bytes become three, the fourth dropped: two pixels, 8 bytes, give 6.
  Result.RGB.reserve(Picture.Rgba.size() / 4 * 3);
  for (size_t I = 0; I < Picture.Rgba.size(); I += 4)
    Result.RGB.insert(Result.RGB.end(), Picture.Rgba.begin() + std::ptrdiff_t(I), Picture.Rgba.begin() + std::ptrdiff_t(I + 3));
  return Result;
}

std::vector<uint8_t> CjpegOf(const std::string& BmpPath) {
  TTempDir Dir;
  const std::string Out = Dir.File("cjpeg.jpg");
  std::string Err;
  const int Code =
      RunCommand({"cjpeg", "-dct", "float", "-quality", "75", "-baseline", "-outfile", Out, BmpPath}, nullptr, &Err);
  // A failed run is recorded without stopping, so the read below still happens.
  EXPECT_EQ(Code, 0) << Err;
  return ReadFileBytes(Out);
}

std::vector<uint8_t> CompressToBytes(const TBitmap& Bitmap, int Quality) {
  TJPEGImage Image;
  Image.Assign(&Bitmap);
  Image.SetCompressionQuality(Quality);
  return SavedBytes(Image);
}

std::vector<uint8_t> SavedBytes(TJPEGImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

}  // namespace henkan::test
