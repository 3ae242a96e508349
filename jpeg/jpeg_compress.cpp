// Compression of the image's bitmap into JPEG file bytes through libjpeg.
#include <vector>

#include "jpeg/jpeg.h"
#include "jpeg/jpeg_glue.h"

namespace henkan {

using jpeg_glue::Guarded;

namespace {

// The row layout of the bitmap handed to the compressor.
struct TRowAccess {
  uint8_t* First;     // image row 0 (the top row)
  ptrdiff_t Stride;   // bytes from one image row to the next; negative bottom-up
  JDIMENSION RowsPerCall;
};

TRowAccess RowAccessOf(TBitmap& Bitmap) {
  TRowAccess A;
  A.First = Bitmap.RowAddress(0);
  A.Stride = Bitmap.Height() > 1 ? Bitmap.RowAddress(1) - A.First : 0;
  // Only rows that follow one another upwards in memory at a 4-byte pitch
  // can be offered all at once.
  const bool Contiguous = A.Stride >= 1 && A.Stride % 4 == 0;
  A.RowsPerCall = Contiguous ? static_cast<JDIMENSION>(Bitmap.Height()) : 1;
  return A;
}

#ifndef JCS_EXTENSIONS
// A library that only takes red first: each row is turned around into a
// buffer before it is handed over.
void ToRedFirst(const uint8_t* Source, uint8_t* Target, JDIMENSION Width) {
  for (JDIMENSION X = 0; X < Width; ++X, Source += 3, Target += 3) {
    Target[0] = Source[2];
    Target[1] = Source[1];
    Target[2] = Source[0];
  }
}
#endif

// Hands the compressor every row, top row first.
void WriteRows(jpeg_glue::TCompressContext& C, const TRowAccess& Rows) {
  jpeg_compress_struct& Info = C.Info;
  uint8_t* Current = Rows.First;
#ifdef JCS_EXTENSIONS
  std::vector<JSAMPROW> Offered(Rows.RowsPerCall);
  while (Info.next_scanline < Info.image_height) {
    const JDIMENSION Count = std::min(Rows.RowsPerCall, Info.image_height - Info.next_scanline);
    for (JDIMENSION I = 0; I < Count; ++I) Offered[I] = Current + Rows.Stride * static_cast<ptrdiff_t>(I);
    JDIMENSION Taken = 0;
    Guarded(C.Trap, [&] { Taken = jpeg_write_scanlines(&Info, Offered.data(), Count); });
    Current += Rows.Stride * static_cast<ptrdiff_t>(Taken);
  }
#else
  std::vector<uint8_t> Buffer(static_cast<size_t>(Info.image_width) * 3);
  JSAMPROW Row = Buffer.data();
  while (Info.next_scanline < Info.image_height) {
    ToRedFirst(Current, Buffer.data(), Info.image_width);
    JDIMENSION Taken = 0;
    Guarded(C.Trap, [&] { Taken = jpeg_write_scanlines(&Info, &Row, 1); });
    Current += Rows.Stride * static_cast<ptrdiff_t>(Taken);
  }
#endif
}

}  // namespace

void TJPEGImage::Compress() {
  jpeg_glue::TCompressContext C;
  jpeg_glue::CreateCompressor(C);
  jpeg_glue::TCompressorGuard Destroy{reinterpret_cast<j_common_ptr>(&C.Info)};
  jpeg_glue::InstallProgressHook(reinterpret_cast<j_common_ptr>(&C.Info), C.Progress, this);

  // Never write into a holder that has data: another image may share it.
  if (FImage->FData) NewImage();
  // Keep the holder written into alive even if a listener replaces ours.
  const TSharedRef<TJPEGData> Holder = FImage;
  try {
    Holder->FData = std::make_unique<TMemoryStream>();
    Guarded(C.Trap, [&] { jpeg_glue::InstallStreamDestination(&C.Info, *Holder->FData); });
    CompressSteps(C, *Holder);
  } catch (const EAbort&) {
    // The listener cancelled the save: nothing of it is kept, nothing raised.
    Holder->Clear();
    NewImage();
  } catch (...) {
    // Partial output is not a JPEG; dropping it lets a later save compress
    // again instead of writing the fragment.
    Holder->Clear();
    throw;
  }
}

void TJPEGImage::CompressSteps(jpeg_glue::TCompressContext& C, TJPEGData& Holder) {
  if (!FBitmap || FBitmap->Width() == 0 || FBitmap->Height() == 0) return;

  jpeg_compress_struct& Info = C.Info;
  Info.image_width = static_cast<JDIMENSION>(FBitmap->Width());
  Holder.FWidth = FBitmap->Width();
  Info.image_height = static_cast<JDIMENSION>(FBitmap->Height());
  Holder.FHeight = FBitmap->Height();
  Info.input_components = 3;
#ifdef JCS_EXTENSIONS
  // The raster holds blue, green, red: the library takes it as it is.
  Info.in_color_space = JCS_EXT_BGR;
#else
  Info.in_color_space = JCS_RGB;
#endif

  // Three bytes per pixel whatever the source holds; a 24-bit raster is
  // shared, a 32-bit one loses its fourth byte.
  TBitmap Temp;
  Temp.Assign(FBitmap.get());
  Temp.SetPixelFormat(TPixelFormat::pf24bit);

  Guarded(C.Trap, [&] {
    jpeg_set_defaults(&Info);
    Info.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&Info, FQuality, TRUE);
    if (FGrayscale) {
      Holder.FGrayscale = true;
      jpeg_set_colorspace(&Info, JCS_GRAYSCALE);
    }
    if (FProgressiveEncoding) jpeg_simple_progression(&Info);
  });

  const TRowAccess Rows = RowAccessOf(Temp);
  Progress(this, TProgressStage::psStarting, 0, false, TRect{}, std::string());
  try {
    Guarded(C.Trap, [&] { jpeg_start_compress(&Info, TRUE); });
    WriteRows(C, Rows);
    Guarded(C.Trap, [&] { jpeg_finish_compress(&Info); });
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, false, TRect{}, std::string());
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, false, TRect{}, std::string());
}

}  // namespace henkan
