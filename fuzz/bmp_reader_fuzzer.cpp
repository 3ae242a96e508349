// Fuzzes the BMP reader alone: the bytes are loaded twice from a memory
// stream, once into a plain bitmap and once into one preset to pf32bit with
// afDefined (the window's 32-bit action), and each result is walked row by
// row and converted to pf24bit as the encoders do.
//
// Beyond what the sanitizers see, the target aborts when
//  - anything but one of the reader's exceptions leaves LoadFromStream, or
//    one of them with a message the reader does not raise;
//  - the two loads disagree: the preset must not change whether a file
//    loads, with what message it fails, nor its size, format or pixels
//    (except that 32-bit colours come premultiplied by their alpha);
//  - a failed load does not leave the bitmap's previous raster in place;
//  - a row address lies outside the raster's pixel memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform_messages.h"
#include "raster/Graphics.h"
#include "raster/raster_messages.h"

using namespace henkan;

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Detail = {}) {
  std::fprintf(stderr, "bmp_reader_fuzzer: %s %s\n", What, Detail.c_str());
  std::abort();
}

// Rows beyond this many pixel bytes are sampled rather than all walked, so
// that the pictures of a few hundred bytes the fuzzer mostly makes run at
// full speed while huge declared sizes still load, premultiply and convert.
constexpr uint64_t kWalkAllBytes = 4u << 20;

template <class F>
void ForRows(uint64_t PixelBytes, int32_t Height, F Visit) {
  if (PixelBytes <= kWalkAllBytes || Height <= 260) {
    for (int32_t Y = 0; Y < Height; ++Y) Visit(Y);
    return;
  }
  // The first and last two rows and 256 between them.
  const int32_t Step = Height / 256;
  Visit(0);
  for (int32_t Y = 1; Y < Height - 2; Y += Step) Visit(Y);
  Visit(Height - 2);
  Visit(Height - 1);
}

// The byte ranges of one row that are compared: all of it, or in a large
// picture its first and last 16 KiB.
constexpr uint64_t kCompareEnds = 16u << 10;

struct TOutcome {
  bool Loaded = false;
  std::string Error;
};

TOutcome Load(TBitmap& Bitmap, const uint8_t* Data, size_t Size) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Data, static_cast<int64_t>(Size));
  Stream.SetPosition(0);
  const TBitmapImage* Before = Bitmap.Image();
  const TPixelFormat FormatBefore = Bitmap.PixelFormat();
  TOutcome Result;
  try {
    Bitmap.LoadFromStream(Stream);
    Result.Loaded = true;
  } catch (const EReadError& E) {
    if (E.Message() != msg::kReadError) Fail("read error with the wrong message", E.Message());
    Result.Error = E.Message();
  } catch (const EInvalidGraphic& E) {
    if (E.Message() != msg::kInvalidBitmap) Fail("invalid graphic with the wrong message", E.Message());
    Result.Error = E.Message();
  } catch (const EOutOfResources& E) {
    if (E.Message() != msg::kOutOfResources) Fail("out of resources with the wrong message", E.Message());
    Result.Error = E.Message();
  } catch (const Exception& E) {
    Fail(E.ClassName(), E.Message());
  }
  if (!Result.Loaded && (Bitmap.Image() != Before || Bitmap.PixelFormat() != FormatBefore))
    Fail("a failed load replaced the raster");
  return Result;
}

// Used bytes of one row.
uint64_t RowBytes(const TBitmap& Bitmap) {
  return (static_cast<uint64_t>(Bitmap.Width()) * Bitmap.Description().dsBm.bmBitsPixel + 7) / 8;
}

// Touches the first and last used byte of every row and checks that each
// row lies inside the pixel memory.
uint32_t Walk(TBitmap& Bitmap) {
  const int32_t Height = Bitmap.Height();
  if (Height == 0) return 0;
  Bitmap.RowAddress(0);  // makes the raster device-independent and private
  const TDIBSection& D = Bitmap.Description();
  const auto* Begin = static_cast<const uint8_t*>(D.dsBm.bmBits);
  if (Begin == nullptr) Fail("no pixel memory after RowAddress");
  const uint64_t Stride = static_cast<uint64_t>(D.dsBm.bmWidthBytes);
  const uint64_t PixelBytes = Stride * static_cast<uint64_t>(Height);
  const uint64_t Used = RowBytes(Bitmap);
  if (Used == 0 || Used > Stride) Fail("row wider than its stride");
  uint32_t Sum = 0;
  ForRows(PixelBytes, Height, [&](int32_t Y) {
    const uint8_t* Row = Bitmap.RowAddress(Y);
    if (Row < Begin || Row + Stride > Begin + PixelBytes) Fail("row address outside the pixel memory");
    Sum += Row[0] + Row[Used - 1];
  });
  return Sum;
}

uint8_t Premultiplied(uint32_t V, uint32_t A) { return static_cast<uint8_t>((V * A + 127) / 255); }

// The preset bitmap must hold the plain one's pixels, premultiplied when
// the file has 32 bits per pixel and a device-independent raster.
void Compare(TBitmap& Plain, TBitmap& Preset, bool Premultiply) {
  if (Plain.Width() != Preset.Width() || Plain.Height() != Preset.Height()) Fail("the preset changed the size");
  if (Plain.PixelFormat() != Preset.PixelFormat()) Fail("the preset changed the pixel format");
  if (Plain.Height() == 0) return;
  const uint64_t Used = RowBytes(Plain);
  const uint64_t PixelBytes = Used * static_cast<uint64_t>(Plain.Height());
  ForRows(PixelBytes, Plain.Height(), [&](int32_t Y) {
    const uint8_t* A = Plain.RowAddress(Y);
    const uint8_t* B = Preset.RowAddress(Y);
    const bool Whole = PixelBytes <= kWalkAllBytes || Used <= 2 * kCompareEnds;
    if (!Premultiply) {
      const bool Same = Whole ? std::memcmp(A, B, Used) == 0
                              : std::memcmp(A, B, kCompareEnds) == 0 &&
                                    std::memcmp(A + Used - kCompareEnds, B + Used - kCompareEnds, kCompareEnds) == 0;
      if (!Same) Fail("the preset changed pixels");
      return;
    }
    for (uint64_t X = 0; X + 4 <= Used; X += 4) {
      if (!Whole && X == kCompareEnds) X = (Used - kCompareEnds) & ~uint64_t{3};
      const uint32_t Alpha = A[X + 3];
      if (B[X + 3] != Alpha) Fail("premultiplying changed the alpha");
      for (int C = 0; C < 3; ++C)
        if (B[X + C] != Premultiplied(A[X + C], Alpha)) Fail("a colour not premultiplied by its alpha");
    }
  });
}

// Pictures above this many pixels are converted only when the 24-bit copy
// cannot be made at all (which must fail at once): converting a billion
// pixels takes minutes under the sanitizers and finds nothing new.
constexpr uint64_t kConvertPixels = 4u << 20;

void ConvertTo24(TBitmap& Bitmap) {
  if (Bitmap.Empty()) return;
  const int32_t Width = Bitmap.Width(), Height = Bitmap.Height();
  const bool Fits = DIBStride(Width, 24) * static_cast<uint64_t>(Height) <= kMaxRasterBytes;
  if (Fits && static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height) > kConvertPixels) return;
  try {
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  } catch (const EOutOfResources& E) {
    if (Fits) Fail("pf24bit refused a raster that fits", E.Message());
    if (Bitmap.Width() != Width || Bitmap.Height() != Height) Fail("a refused pf24bit changed the size");
    return;
  }
  if (!Fits) Fail("pf24bit made a raster beyond the limit");
  if (Bitmap.PixelFormat() != TPixelFormat::pf24bit) Fail("pf24bit not taken");
  if (Bitmap.Width() != Width || Bitmap.Height() != Height) Fail("pf24bit changed the size");
  Walk(Bitmap);
}

// A run-length file decodes into a screen-format raster of four bytes a
// pixel, all of it written however short the file: a header declaring
// 20000 x 20000 pixels costs a minute under the sanitizers. Such inputs
// are skipped (the tests cover decoding at the raster limit); those beyond
// the limit, refused before anything is allocated, still run.
bool CostlyRunLength(const uint8_t* Data, size_t Size) {
  if (Size < 34 || Data[0] != 'B' || Data[1] != 'M') return false;
  const auto U32 = [&](size_t At) {
    return Data[At] | (Data[At + 1] << 8) | (Data[At + 2] << 16) | (static_cast<uint32_t>(Data[At + 3]) << 24);
  };
  const uint32_t HeaderSize = U32(14), Compression = U32(30);
  if (HeaderSize < 40 || (Compression != BI_RLE8 && Compression != BI_RLE4)) return false;
  const int64_t Width = static_cast<int32_t>(U32(18)), Height = static_cast<int32_t>(U32(22));
  const double Bytes = 4.0 * static_cast<double>(Width < 0 ? -Width : Width) * static_cast<double>(Height < 0 ? -Height : Height);
  return Bytes > static_cast<double>(kWalkAllBytes) * 16 && Bytes <= static_cast<double>(kMaxRasterBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (CostlyRunLength(Data, Size)) return 0;
  TBitmap Plain;
  TBitmap Preset;
  Preset.SetPixelFormat(TPixelFormat::pf32bit);
  Preset.SetAlphaFormat(TAlphaFormat::afDefined);

  const TOutcome A = Load(Plain, Data, Size);
  const TOutcome B = Load(Preset, Data, Size);
  if (A.Loaded != B.Loaded || A.Error != B.Error) Fail("the preset changed how the file loads", A.Error + "|" + B.Error);
  if (!A.Loaded) return 0;
  if (Preset.AlphaFormat() != TAlphaFormat::afDefined) Fail("loading changed the alpha format");

  // Only a 32-bit device-independent raster has an alpha channel to
  // premultiply; a run-length file decodes into the screen's format.
  const bool HadDIB = Plain.HandleType() == TBitmapHandleType::bmDIB;
  const bool Premultiply = HadDIB && Plain.Description().dsBm.bmBitsPixel == 32;
  Walk(Plain);
  Walk(Preset);
  Compare(Plain, Preset, Premultiply);
  ConvertTo24(Plain);
  ConvertTo24(Preset);
  return 0;
}
