// Reading JPEG data back: the header's size and the decoded picture as a
// 24-bit bitmap, for drawing and for assigning the image to a bitmap.
#include "jpeg/jpeg_glue.h"

namespace henkan::jpeg_glue {

namespace {

struct TDecompressor {
  TDecompressContext C;
  TCompressorGuard Destroy;

  TDecompressor(const uint8_t* Data, size_t Size) : Destroy{reinterpret_cast<j_common_ptr>(&C.Info)} {
    CreateDecompressor(C);
    Guarded(C.Trap, [&] {
      InstallMemorySource(&C.Info, Data, Size);
      jpeg_read_header(&C.Info, TRUE);
    });
  }
};

// Widens Width grey samples at the start of Row into blue, green, red,
// from the right so that no sample is overwritten before it is read.
void GreyToBGR(uint8_t* Row, JDIMENSION Width) {
  for (JDIMENSION X = Width; X-- > 0;) {
    const uint8_t V = Row[X];
    Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = V;
  }
}

}  // namespace

THeaderInfo ReadHeader(const uint8_t* Data, size_t Size) {
  TDecompressor D(Data, Size);
  THeaderInfo Header;
  Header.Width = static_cast<int32_t>(D.C.Info.image_width);
  Header.Height = static_cast<int32_t>(D.C.Info.image_height);
  Header.Grayscale = D.C.Info.jpeg_color_space == JCS_GRAYSCALE;
  return Header;
}

std::unique_ptr<TBitmap> Decode(const uint8_t* Data, size_t Size, const TDecodeOptions& Options) {
  TDecompressor D(Data, Size);
  jpeg_decompress_struct& Info = D.C.Info;
  Info.scale_num = 1;
  Info.scale_denom = 1u << static_cast<int>(Options.Scale);
  if (Options.Performance == TJPEGPerformance::jpBestSpeed) {
    Info.dct_method = JDCT_IFAST;
    Info.do_fancy_upsampling = FALSE;
  }
  Info.do_block_smoothing = Options.Smoothing ? TRUE : FALSE;
  const bool Grey = Options.Grayscale || Info.jpeg_color_space == JCS_GRAYSCALE;
#ifdef JCS_EXTENSIONS
  Info.out_color_space = Grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
#else
  Info.out_color_space = Grey ? JCS_GRAYSCALE : JCS_RGB;
#endif
  Guarded(D.C.Trap, [&] { jpeg_start_decompress(&Info); });

  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap->SetSize(static_cast<int32_t>(Info.output_width), static_cast<int32_t>(Info.output_height));
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Bitmap->RowAddress(static_cast<int32_t>(Info.output_scanline));
    Guarded(D.C.Trap, [&] { jpeg_read_scanlines(&Info, &Row, 1); });
    if (Grey) {
      GreyToBGR(Row, Info.output_width);
    } else {
#ifndef JCS_EXTENSIONS
      for (JDIMENSION X = 0; X < Info.output_width; ++X) std::swap(Row[3 * X], Row[3 * X + 2]);
#endif
    }
  }
  Guarded(D.C.Trap, [&] { jpeg_finish_decompress(&Info); });
  return Bitmap;
}

}  // namespace henkan::jpeg_glue
