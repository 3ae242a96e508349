// Fuzzes our PNG reader and the image as a bitmap: the bytes are loaded
// into a TPngImage from a memory stream under a pixel budget, then handed
// to two bitmaps, one preset to afDefined (premultiplied, as henkan-convert
// converts) and one to afIgnored (straight, --no-premultiply).
//
// The budget bounds the pixel memory a header of a few bytes can ask for,
// so that the fuzzer spends its time on the shapes of files rather than on
// their sizes; the sizes at the format's limits are the limit tests' job.
//
// Beyond what the sanitizers see, the target aborts when
//  - anything but one of the system's exceptions leaves LoadFromStream or
//    the assignment;
//  - a picture above the budget loads;
//  - a failed load leaves anything in the image;
//  - a bitmap has another size than the image, a format other than 24 bits
//    for an opaque picture and 32 for one with alpha, or another alpha
//    format than its preset;
//  - the two bitmaps disagree: the premultiplied one must hold the straight
//    one's colours times their alpha, the alpha bytes equal;
//  - libpng decodes the same bytes cleanly (no warning) to other pixels;
//  - the picture as shown (eXIf orientation, colour profile applied) is
//    not the straight one turned, or differs with nothing to apply.
//  - read for a bitmap only (ForBitmap), the bytes load otherwise, or to
//    another bitmap than the image's;
//  - an animation's frame (the first 16) is not a canvas-sized bitmap of
//    24 or 32 bits under its preset, or fails with anything but one of the
//    system's exceptions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include <henkan/png/png_image.h>
#include <henkan/raster/Graphics.h>
#include <henkan/readback/readback.h>

using namespace henkan;

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Detail = {}) {
  std::fprintf(stderr, "png_reader_fuzzer: %s %s\n", What, Detail.c_str());
  std::abort();
}

// 64 x 64 pixels, or one row of 4096.
constexpr uint64_t kMaxPixels = 4096;

bool Load(TPngImage& Png, const uint8_t* Data, size_t Size) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Data, static_cast<int64_t>(Size));
  Stream.SetPosition(0);
  try {
    Png.LoadFromStream(Stream);
    return true;
  } catch (const Exception&) {
    if (!Png.Empty()) Fail("a failed load left chunks in the image");
    return false;
  }
}

std::unique_ptr<TBitmap> BitmapOf(const TPngImage& Png, TAlphaFormat Preset) {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetAlphaFormat(Preset);
  Bitmap->Assign(&Png);
  if (Bitmap->Width() != Png.Width() || Bitmap->Height() != Png.Height()) Fail("the bitmap has another size");
  const TPixelFormat Expected = Png.HasAlpha() ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
  if (Bitmap->PixelFormat() != Expected) Fail("the bitmap has the wrong format", PixelFormatName(Bitmap->PixelFormat()));
  if (Bitmap->AlphaFormat() != Preset) Fail("the bitmap lost its preset");
  return Bitmap;
}

void CheckAgainstLibpng(const uint8_t* Data, size_t Size, TBitmap& Straight, bool Alpha) {
  const readback::TPicture Libpng = readback::Decode(readback::TFormat::Png, {Data, Size});
  if (!Libpng.Decoded() || !Libpng.Warnings.empty()) return;
  if (Libpng.Width != Straight.Width() || Libpng.Height != Straight.Height()) Fail("libpng decodes another size");
  const size_t Bytes = Alpha ? 4 : 3;
  for (int32_t Y = 0; Y < Libpng.Height; ++Y) {
    const uint8_t* Ours = Straight.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Libpng.Width; ++X) {
      const uint8_t* L = Libpng.Pixel(X, Y);
      const uint8_t* P = Ours + Bytes * static_cast<size_t>(X);
      const uint8_t A = Alpha ? P[3] : 255;
      if (P[0] != L[2] || P[1] != L[1] || P[2] != L[0] || A != L[3])
        Fail("libpng decodes other pixels at", std::to_string(X) + "," + std::to_string(Y));
    }
  }
}

// The picture as browsers show it (eXIf turned, colours converted) is the
// straight one turned, in the same format; with nothing to apply, the
// same pixels.
void CheckShown(TPngImage& Png, const TBitmap& Straight) {
  TReadOptions Options = Png.ReadOptions();
  Options.ApplyOrientation = Options.ConvertToSRGB = true;
  Png.SetReadOptions(Options);
  TBitmap Shown;
  Shown.SetAlphaFormat(TAlphaFormat::afIgnored);
  try {
    Shown.Assign(&Png);
  } catch (const Exception& E) {
    Fail("the assignment as shown raised", E.Message());
  }
  const bool Swapped = SwapsAxes(Png.Orientation());
  if (Shown.Width() != (Swapped ? Straight.Height() : Straight.Width()) ||
      Shown.Height() != (Swapped ? Straight.Width() : Straight.Height()))
    Fail("the picture as shown is not the stored one turned");
  if (Shown.PixelFormat() != Straight.PixelFormat()) Fail("the picture as shown has another format");
  if (Png.Orientation() != TExifOrientation::eoTopLeft || Png.ColoursConverted()) return;
  const size_t RowBytes = size_t(Shown.Width()) * (Shown.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
  for (int32_t Y = 0; Y < Shown.Height(); ++Y)
    if (std::memcmp(Shown.ReadOnlyRowAddress(Y), Straight.ReadOnlyRowAddress(Y), RowBytes) != 0)
      Fail("the picture as shown changed with nothing to apply");
}

// The same bytes read for a bitmap only load too, to the same bitmap.
void CheckForBitmap(const uint8_t* Data, size_t Size, const TBitmap& Straight) {
  TPngImage Png;
  TReadOptions Options;
  Options.MaxPixels = kMaxPixels;
  Options.ForBitmap = true;
  Png.SetReadOptions(Options);
  if (!Load(Png, Data, Size)) Fail("read for a bitmap, the bytes did not load");
  const std::unique_ptr<TBitmap> Direct = BitmapOf(Png, TAlphaFormat::afIgnored);
  const size_t RowBytes = size_t(Straight.Width()) * (Straight.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
  for (int32_t Y = 0; Y < Straight.Height(); ++Y)
    if (std::memcmp(Direct->ReadOnlyRowAddress(Y), Straight.ReadOnlyRowAddress(Y), RowBytes) != 0)
      Fail("read for a bitmap, the pixels differ");
}

// Every frame (the first 16) is a bitmap of the canvas, or a PNG failure.
void CheckFrames(TPngImage& Png) {
  const int32_t Count = std::min(Png.FrameCount(), 16);
  for (int32_t I = 0; I < Count; ++I) {
    try {
      const std::unique_ptr<TBitmap> Frame = Png.FrameBitmap(I);
      if (Frame->Width() != Png.Width() || Frame->Height() != Png.Height()) Fail("a frame has another size");
      const TPixelFormat Format = Frame->PixelFormat();
      if (Format != TPixelFormat::pf24bit && Format != TPixelFormat::pf32bit) Fail("a frame has another format");
      if (Frame->AlphaFormat() != Png.ReadOptions().AlphaPreset) Fail("a frame lost its preset");
    } catch (const Exception&) {
      // A frame whose data is damaged fails, and so does every later one.
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPngImage Png;
  Png.SetReadOptions({kMaxPixels});
  if (!Load(Png, Data, Size)) return 0;
  if (uint64_t(Png.Width()) * uint64_t(Png.Height()) > kMaxPixels) Fail("a picture above the budget loaded");

  std::unique_ptr<TBitmap> Straight, Premultiplied;
  try {
    Straight = BitmapOf(Png, TAlphaFormat::afIgnored);
    Premultiplied = BitmapOf(Png, TAlphaFormat::afDefined);
  } catch (const Exception& E) {
    // A loaded image within the budget always has a bitmap.
    Fail("the assignment raised", E.Message());
  }
  const bool Alpha = Png.HasAlpha();
  const size_t RowBytes = static_cast<size_t>(Png.Width()) * (Alpha ? 4 : 3);
  for (int32_t Y = 0; Y < Png.Height(); ++Y) {
    const uint8_t* S = Straight->ReadOnlyRowAddress(Y);
    const uint8_t* P = Premultiplied->ReadOnlyRowAddress(Y);
    for (size_t I = 0; I < RowBytes; ++I) {
      const unsigned A = Alpha ? S[I | 3] : 255;
      const uint8_t Expected = Alpha && (I & 3) == 3 ? S[I] : static_cast<uint8_t>((S[I] * A + 127) / 255);
      if (P[I] != Expected) Fail("the premultiplied bitmap is not the straight one times alpha");
    }
  }
  CheckAgainstLibpng(Data, Size, *Straight, Alpha);
  CheckForBitmap(Data, Size, *Straight);
  CheckFrames(Png);
  CheckShown(Png, *Straight);
  return 0;
}
