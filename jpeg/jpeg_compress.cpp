// Compression of the image's bitmap into JPEG file bytes through libjpeg.
#include <algorithm>
#include <utility>
#include <vector>

#include <henkan/jpeg/jpeg.h>
#include "jpeg_glue.h"
#include <henkan/platform/exceptions.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/raster/progress_scope.h>

namespace henkan {

using jpeg_glue::Guarded;

namespace {

// Rows converted at a time for a raster the library cannot take as it is:
// one 4:2:0 row group, so the buffer stays a few kilobytes per 1000 pixels.
constexpr int32_t kStripRows = 16;

// How the bitmap's rows reach the compressor: read in place (24-bit blue,
// green, red, or 32-bit with the fourth byte skipped by the library), or
// converted a strip at a time into 24-bit rows.
struct TRowSource {
  const TRaster* Raster = nullptr;  // the source raster, shared, only read
  const uint8_t* First = nullptr;   // in place: image row 0 (the top row)
  ptrdiff_t Stride = 0;             // in place: bytes from one row to the next
  int Components = 3;               // bytes per pixel handed over
  J_COLOR_SPACE Space = JCS_RGB;
  bool InPlace() const { return First != nullptr; }
};

// The bitmap's rows as they lie, where the library reads that layout; the
// shared raster is not copied since nothing is written into it.
TRowSource RowSourceOf(TBitmap& Bitmap) {
  TRowSource Source;
  Source.Raster = Bitmap.ReadOnlyHandle();
#ifdef JCS_EXTENSIONS
  // The same colour conversion as for three bytes: the fourth byte is only
  // stepped over, so the coefficients and the file are the same.
  const TPixelFormat Format = Bitmap.PixelFormat();
  if (Format == TPixelFormat::pf24bit || Format == TPixelFormat::pf32bit) {
    const bool Four = Format == TPixelFormat::pf32bit;
    Source.First = Bitmap.ReadOnlyRowAddress(0);
    Source.Stride = Bitmap.Height() > 1 ? Bitmap.ReadOnlyRowAddress(1) - Source.First : 0;
    Source.Components = Four ? 4 : 3;
    Source.Space = Four ? JCS_EXT_BGRX : JCS_EXT_BGR;
    return Source;
  }
  Source.Space = JCS_EXT_BGR;
#endif
  return Source;
}

// Rows per call in place: only rows that follow one another upwards in
// memory at a 4-byte pitch can be offered all at once.
JDIMENSION RowsPerCall(const TRowSource& Source, JDIMENSION Height) {
  const bool Contiguous = Source.Stride >= 1 && Source.Stride % 4 == 0;
  return Contiguous ? Height : 1;
}

// Offers Count rows starting at First, Stride apart; returns how many the
// compressor took.
JDIMENSION Offer(jpeg_glue::TCompressContext& C, std::vector<JSAMPROW>& Offered, const uint8_t* First,
                 ptrdiff_t Stride, JDIMENSION Count) {
  for (JDIMENSION I = 0; I < Count; ++I)
    Offered[I] = const_cast<JSAMPROW>(First + Stride * static_cast<ptrdiff_t>(I));
  JDIMENSION Taken = 0;
  Guarded(C.Trap, [&] { Taken = jpeg_write_scanlines(&C.Info, Offered.data(), Count); });
  return Taken;
}

// Offers Count rows starting at First, Stride apart, as many at a time as
// Offered holds, until the compressor has taken them all.
void OfferAll(jpeg_glue::TCompressContext& C, std::vector<JSAMPROW>& Offered, const uint8_t* First,
              ptrdiff_t Stride, JDIMENSION Count) {
  while (Count > 0) {
    const JDIMENSION Taken =
        Offer(C, Offered, First, Stride, std::min(Count, static_cast<JDIMENSION>(Offered.size())));
    First += Stride * static_cast<ptrdiff_t>(Taken);
    Count -= Taken;
  }
}

void WriteRowsInPlace(jpeg_glue::TCompressContext& C, const TRowSource& Source) {
  jpeg_compress_struct& Info = C.Info;
  std::vector<JSAMPROW> Offered(RowsPerCall(Source, Info.image_height));
  OfferAll(C, Offered, Source.First, Source.Stride, Info.image_height - Info.next_scanline);
}

#ifndef JCS_EXTENSIONS
// A library that only takes red first: each row is turned around in place.
void ToRedFirst(uint8_t* Row, JDIMENSION Width) {
  for (JDIMENSION X = 0; X < Width; ++X, Row += 3) std::swap(Row[0], Row[2]);
}
#endif

// Any other raster: a strip of rows at a time converted into 24-bit blue,
// green, red rows (as the conversion to pf24bit would give them), top-down
// in a small buffer.
void WriteRowsInStrips(jpeg_glue::TCompressContext& C, const TRowSource& Source) {
  jpeg_compress_struct& Info = C.Info;
  if (Source.Raster == nullptr) throw EOutOfResources(msg::kOutOfResources);
  const int32_t Height = Source.Raster->Height();
  TBitmapInfo Strip;
  Strip.bmiHeader.biSize = 40;
  Strip.bmiHeader.biWidth = static_cast<int32_t>(Info.image_width);
  Strip.bmiHeader.biPlanes = 1;
  Strip.bmiHeader.biBitCount = 24;
  // The library has refused widths above 65500 by now: the strip stays
  // below 4 MB.
  const size_t Stride = static_cast<size_t>(DIBStride(Info.image_width, 24));
  std::vector<uint8_t> Buffer(Stride * kStripRows);
  std::vector<JSAMPROW> Offered(kStripRows);
  while (Info.next_scanline < Info.image_height) {
    const int32_t Top = static_cast<int32_t>(Info.next_scanline);
    const int32_t Rows = std::min(kStripRows, Height - Top);
    Strip.bmiHeader.biHeight = -Rows;
    // Scan lines count from the bottom of the picture.
    if (GetDIBits(*Source.Raster, Height - Top - Rows, Rows, Buffer.data(), Strip) != Rows)
      throw EOutOfResources(msg::kOutOfResources);
#ifndef JCS_EXTENSIONS
    for (int32_t I = 0; I < Rows; ++I) ToRedFirst(Buffer.data() + Stride * static_cast<size_t>(I), Info.image_width);
#endif
    OfferAll(C, Offered, Buffer.data(), static_cast<ptrdiff_t>(Stride), static_cast<JDIMENSION>(Rows));
  }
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
  // The rows are read from the bitmap's raster, shared with the caller's
  // and never written, so a large picture is not held twice. A bitmap of
  // the compression's own holds that raster, so that it outlives a progress
  // listener dropping the image's bitmap.
  TBitmap Temp;
  Temp.Assign(FBitmap.get());
  const TRowSource Rows = RowSourceOf(Temp);
  Info.input_components = Rows.Components;
  Info.in_color_space = Rows.Space;

  Guarded(C.Trap, [&] {
    jpeg_set_defaults(&Info);
    Info.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&Info, FQuality, TRUE);
    if (FGrayScale) {
      Holder.FGrayscale = true;
      jpeg_set_colorspace(&Info, JCS_GRAYSCALE);
    }
    if (FProgressiveEncoding) jpeg_simple_progression(&Info);
  });

  TProgressScope Scope(*this, this, std::string());
  Guarded(C.Trap, [&] { jpeg_start_compress(&Info, TRUE); });
  if (Rows.InPlace()) WriteRowsInPlace(C, Rows);
  else WriteRowsInStrips(C, Rows);
  Guarded(C.Trap, [&] { jpeg_finish_compress(&Info); });
  Scope.Done();
}

}  // namespace henkan
