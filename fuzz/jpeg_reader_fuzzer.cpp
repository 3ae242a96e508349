// Fuzzes our JPEG reader: the bytes are loaded into a TJPEGImage from a
// memory stream under a pixel budget and decoded into a bitmap, once as
// stored and once as shown (orientation and colour profile applied).
//
// The budget bounds the pixel memory a header of a few bytes can ask for;
// libjpeg's own work per byte is bounded by the scan limit.
//
// Beyond what the sanitizers see, the target aborts when
//  - anything but one of the system's exceptions leaves LoadFromStream or
//    the assignment;
//  - a picture above the budget loads;
//  - a bitmap has another size than the image says or is not 24-bit;
//  - the picture as shown has another size than the stored one turned, or
//    other pixels when there is neither a turn nor a profile to apply;
//  - libjpeg decodes the same bytes cleanly (no warning) to other pixels
//    than the stored decode.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <henkan/jpeg/jpeg.h>
#include <henkan/raster/Graphics.h>
#include <henkan/readback/readback.h>

using namespace henkan;

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Detail = {}) {
  std::fprintf(stderr, "jpeg_reader_fuzzer: %s %s\n", What, Detail.c_str());
  std::abort();
}

// 64 x 64 pixels, or one row of 4096.
constexpr uint64_t kMaxPixels = 4096;

bool Load(TJPEGImage& Jpeg, const uint8_t* Data, size_t Size) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Data, static_cast<int64_t>(Size));
  Stream.SetPosition(0);
  try {
    Jpeg.LoadFromStream(Stream);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The decoded bitmap; none when the decoder refused the data.
std::unique_ptr<TBitmap> BitmapOf(const TJPEGImage& Jpeg) {
  auto Bitmap = std::make_unique<TBitmap>();
  try {
    Bitmap->Assign(&Jpeg);
  } catch (const Exception&) {
    return nullptr;
  }
  if (Bitmap->Width() != Jpeg.Width() || Bitmap->Height() != Jpeg.Height()) Fail("the bitmap has another size");
  if (!Bitmap->Empty() && Bitmap->PixelFormat() != TPixelFormat::pf24bit) Fail("the bitmap is not 24-bit");
  return Bitmap;
}

void CheckAgainstLibjpeg(const uint8_t* Data, size_t Size, const TBitmap& Stored) {
  const readback::TPicture Libjpeg = readback::Decode(readback::TFormat::Jpeg, {Data, Size});
  if (!Libjpeg.Decoded() || !Libjpeg.Warnings.empty()) return;
  if (Libjpeg.Width != Stored.Width() || Libjpeg.Height != Stored.Height()) Fail("libjpeg decodes another size");
  for (int32_t Y = 0; Y < Libjpeg.Height; ++Y) {
    const uint8_t* Ours = Stored.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Libjpeg.Width; ++X) {
      const uint8_t* L = Libjpeg.Pixel(X, Y);
      const uint8_t* P = Ours + 3 * static_cast<size_t>(X);
      if (P[0] != L[2] || P[1] != L[1] || P[2] != L[0])
        Fail("libjpeg decodes other pixels at", std::to_string(X) + "," + std::to_string(Y));
    }
  }
}

// The picture as shown: the stored one turned (its size swapped for the
// last four orientations); with nothing to apply, the stored pixels.
void CheckShown(const uint8_t* Data, size_t Size, const TJPEGImage& Stored, const TBitmap& StoredBitmap) {
  TReadOptions Options;
  Options.MaxPixels = kMaxPixels;
  Options.ApplyOrientation = Options.ConvertToSRGB = true;
  TJPEGImage Jpeg;
  Jpeg.SetReadOptions(Options);
  if (!Load(Jpeg, Data, Size)) Fail("the load as shown failed where the load as stored did not");
  const std::unique_ptr<TBitmap> Shown = BitmapOf(Jpeg);
  if (!Shown) return;
  const bool Swapped = SwapsAxes(Jpeg.Orientation());
  if (Shown->Width() != (Swapped ? StoredBitmap.Height() : StoredBitmap.Width()) ||
      Shown->Height() != (Swapped ? StoredBitmap.Width() : StoredBitmap.Height()))
    Fail("the picture as shown is not the stored one turned");
  if (Jpeg.Orientation() != Stored.Orientation() || Jpeg.IccProfile() != Stored.IccProfile())
    Fail("the two loads read other metadata");
  if (Jpeg.Orientation() != TExifOrientation::eoTopLeft || Jpeg.ColoursConverted()) return;
  for (int32_t Y = 0; Y < Shown->Height(); ++Y)
    if (std::memcmp(Shown->ReadOnlyRowAddress(Y), StoredBitmap.ReadOnlyRowAddress(Y), 3 * size_t(Shown->Width())) != 0)
      Fail("the picture as shown changed with nothing to apply");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TReadOptions Options;
  Options.MaxPixels = kMaxPixels;
  TJPEGImage Jpeg;
  Jpeg.SetReadOptions(Options);
  if (!Load(Jpeg, Data, Size)) return 0;
  if (uint64_t(Jpeg.Width()) * uint64_t(Jpeg.Height()) > kMaxPixels) Fail("a picture above the budget loaded");
  const std::unique_ptr<TBitmap> Stored = BitmapOf(Jpeg);
  if (!Stored) return 0;
  CheckAgainstLibjpeg(Data, Size, *Stored);
  CheckShown(Data, Size, Jpeg, *Stored);
  return 0;
}
