#include "tests/jpeg/jpeg_test_util.h"

#include <csetjmp>
#include <cstdio>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "tests/support/test_files.h"

namespace henkan::test {

namespace {

struct TTestErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

void TestErrorExit(j_common_ptr Info) { std::longjmp(reinterpret_cast<TTestErrorManager*>(Info->err)->Jump, 1); }

}  // namespace

TDecodedJpeg DecodeJpeg(const std::vector<uint8_t>& Bytes) {
  TDecodedJpeg Result;
  jpeg_decompress_struct Info{};
  TTestErrorManager Err{};
  Info.err = jpeg_std_error(&Err.Pub);
  Err.Pub.error_exit = TestErrorExit;
  if (setjmp(Err.Jump)) {
    jpeg_destroy_decompress(&Info);
    ADD_FAILURE() << "libjpeg rejects the bytes (code " << Err.Pub.msg_code << ")";
    return TDecodedJpeg{};
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&Info, TRUE);
  Result.Components = Info.num_components;
  Result.Progressive = jpeg_has_multiple_scans(&Info);
  Result.Jfif = Info.saw_JFIF_marker;
  Result.DensityUnit = Info.density_unit;
  Result.XDensity = Info.X_density;
  Result.YDensity = Info.Y_density;
  if (Info.quant_tbl_ptrs[0] != nullptr) Result.LuminanceQuant0 = Info.quant_tbl_ptrs[0]->quantval[0];
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  Result.Width = static_cast<int>(Info.output_width);
  Result.Height = static_cast<int>(Info.output_height);
  // Sized before the first row so that a longjmp leaves nothing to unwind.
  static thread_local std::vector<uint8_t> Pixels;
  Pixels.assign(static_cast<size_t>(Result.Width) * Result.Height * 3, 0);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Pixels.data() + static_cast<size_t>(Info.output_scanline) * Result.Width * 3;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  Result.RGB = Pixels;
  return Result;
}

std::vector<uint8_t> CjpegOf(const std::string& BmpPath) {
  TTempDir Dir;
  const std::string Out = Dir.File("cjpeg.jpg");
  std::string Err;
  const int Code =
      RunCommand({"cjpeg", "-dct", "float", "-quality", "75", "-baseline", "-outfile", Out, BmpPath}, nullptr, &Err);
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
