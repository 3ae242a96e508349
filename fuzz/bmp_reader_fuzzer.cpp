// Fuzzes the BMP reader alone: the bytes are loaded twice from a memory
// stream, once into a plain bitmap and once into one preset to pf32bit with
// afDefined (the window's 32-bit action), and each result is walked row by
// row and converted to pf24bit as the encoders do.
//
// Both bitmaps read with a pixel budget: a header of a few bytes may
// declare any size, and without a bound one input can make the reader
// allocate and fill gigabytes. The budget keeps the largest picture a
// matter of a millisecond or so under the sanitizers, so the fuzzer spends
// its time on the shapes of files rather than on their sizes; the sizes at
// the raster limit are the limit tests' job.
//
// Beyond what the sanitizers see, the target aborts when
//  - anything but one of the reader's exceptions leaves LoadFromStream, or
//    one of them with a message the reader does not raise;
//  - a picture above the budget loads, or one within it is refused for it;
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

#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/raster/Graphics.h>
#include "raster/raster_messages.h"

using namespace henkan;

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Detail = {}) {
  std::fprintf(stderr, "bmp_reader_fuzzer: %s %s\n", What, Detail.c_str());
  std::abort();
}

// The largest declared picture either bitmap reads: 64 x 64 pixels, or one
// row of 4096.
constexpr uint64_t kMaxPixels = 4096;

struct TOutcome {
  bool Loaded = false;
  std::string Error;
};

// The budget's refusal names the declared size and the budget: it must be
// this budget, and a size above it.
void CheckBudgetMessage(const std::string& Message) {
  int Width = 0, Height = 0;
  unsigned long long Budget = 0;
  if (std::sscanf(Message.c_str(), msg::kPixelBudgetExceeded, &Width, &Height, &Budget) != 3 ||
      Format(msg::kPixelBudgetExceeded, Width, Height, Budget) != Message)
    Fail("out of resources with the wrong message", Message);
  if (Budget != kMaxPixels) Fail("refused for another budget", Message);
  if (Width <= 0 || Height <= 0 || static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height) <= kMaxPixels)
    Fail("a picture within the budget refused for it", Message);
}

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
    if (E.Message() != msg::kOutOfResources) CheckBudgetMessage(E.Message());
    Result.Error = E.Message();
  } catch (const Exception& E) {
    Fail(E.ClassName(), E.Message());
  }
  if (!Result.Loaded && (Bitmap.Image() != Before || Bitmap.PixelFormat() != FormatBefore))
    Fail("a failed load replaced the raster");
  if (Result.Loaded && static_cast<uint64_t>(Bitmap.Width()) * static_cast<uint64_t>(Bitmap.Height()) > kMaxPixels)
    Fail("a picture above the budget loaded");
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
  for (int32_t Y = 0; Y < Height; ++Y) {
    const uint8_t* Row = Bitmap.RowAddress(Y);
    if (Row < Begin || Row + Stride > Begin + PixelBytes) Fail("row address outside the pixel memory");
    Sum += Row[0] + Row[Used - 1];
  }
  return Sum;
}

uint32_t LittleEndianAt(const uint8_t* Data, size_t Size, size_t At, size_t Bytes) {
  uint32_t Value = 0;
  for (size_t I = 0; I < Bytes && At + I < Size; ++I) Value |= uint32_t{Data[At + I]} << (8 * I);
  return Value;
}

// A 32-bit file with colour masks and none for alpha (a 40-byte header, or
// a longer one whose alpha mask is 0) declares no alpha: it loads opaque,
// with or without the preset, and is never premultiplied.
bool MasksDeclareNoAlpha(const uint8_t* Data, size_t Size) {
  constexpr size_t kInfoHeader = 14;
  const uint32_t HeaderSize = LittleEndianAt(Data, Size, kInfoHeader, 4);
  if (HeaderSize < 40) return false;
  const bool Masked = LittleEndianAt(Data, Size, kInfoHeader + 16, 4) == 3;
  const bool ThirtyTwo = LittleEndianAt(Data, Size, kInfoHeader + 14, 2) == 32;
  const uint32_t AlphaMask = HeaderSize >= 56 ? LittleEndianAt(Data, Size, kInfoHeader + 52, 4) : 0;
  return Masked && ThirtyTwo && AlphaMask == 0;
}

uint8_t Premultiplied(uint32_t V, uint32_t A) { return static_cast<uint8_t>((V * A + 127) / 255); }

// The preset bitmap must hold the plain one's pixels, premultiplied when
// the file has 32 bits per pixel and a device-independent raster.
void Compare(TBitmap& Plain, TBitmap& Preset, bool Premultiply) {
  if (Plain.Width() != Preset.Width() || Plain.Height() != Preset.Height()) Fail("the preset changed the size");
  if (Plain.PixelFormat() != Preset.PixelFormat()) Fail("the preset changed the pixel format");
  const uint64_t Used = RowBytes(Plain);
  for (int32_t Y = 0; Y < Plain.Height(); ++Y) {
    const uint8_t* A = Plain.RowAddress(Y);
    const uint8_t* B = Preset.RowAddress(Y);
    if (!Premultiply) {
      if (std::memcmp(A, B, Used) != 0) Fail("the preset changed pixels");
      continue;
    }
    for (uint64_t X = 0; X + 4 <= Used; X += 4) {
      const uint32_t Alpha = A[X + 3];
      if (B[X + 3] != Alpha) Fail("premultiplying changed the alpha");
      for (int C = 0; C < 3; ++C)
        if (B[X + C] != Premultiplied(A[X + C], Alpha)) Fail("a colour not premultiplied by its alpha");
    }
  }
}

// Every picture within the budget fits a 24-bit raster, so the conversion
// must succeed.
void ConvertTo24(TBitmap& Bitmap) {
  if (Bitmap.Empty()) return;
  const int32_t Width = Bitmap.Width(), Height = Bitmap.Height();
  try {
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  } catch (const EOutOfResources& E) {
    Fail("pf24bit refused a raster within the budget", E.Message());
  }
  if (Bitmap.PixelFormat() != TPixelFormat::pf24bit) Fail("pf24bit not taken");
  if (Bitmap.Width() != Width || Bitmap.Height() != Height) Fail("pf24bit changed the size");
  Walk(Bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBitmap Plain;
  TBitmap Preset;
  Plain.SetReadOptions({kMaxPixels});
  Preset.SetReadOptions({kMaxPixels});
  Preset.SetPixelFormat(TPixelFormat::pf32bit);
  Preset.SetAlphaFormat(TAlphaFormat::afDefined);

  const TOutcome A = Load(Plain, Data, Size);
  const TOutcome B = Load(Preset, Data, Size);
  if (A.Loaded != B.Loaded || A.Error != B.Error) Fail("the preset changed how the file loads", A.Error + "|" + B.Error);
  if (!A.Loaded) return 0;
  if (Preset.AlphaFormat() != TAlphaFormat::afDefined) Fail("loading changed the alpha format");

  // Only a 32-bit device-independent raster has an alpha channel to
  // premultiply; a run-length file decodes into the screen's format, and a
  // file whose masks declare no alpha loads opaque.
  const bool HadDIB = Plain.HandleType() == TBitmapHandleType::bmDIB;
  const bool Premultiply =
      HadDIB && Plain.Description().dsBm.bmBitsPixel == 32 && !MasksDeclareNoAlpha(Data, Size);
  Walk(Plain);
  Walk(Preset);
  Compare(Plain, Preset, Premultiply);
  ConvertTo24(Plain);
  ConvertTo24(Preset);
  return 0;
}
