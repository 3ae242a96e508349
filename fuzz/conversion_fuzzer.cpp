// Fuzzes the whole conversion: the bytes are loaded as a BMP file the way
// the window's actions load one (with the 32-bit preset for inputs of odd
// length), then handed to the JPEG, GIF and PNG encoders with the actions'
// options, each writing into a memory stream.
//
// Beyond what the sanitizers see, the target aborts when anything but one
// of the system's own exceptions leaves a step, or when an encoder reports
// success for output that is not a whole file of its format (signature at
// the start, end marker at the end).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "jpeg/jpeg.h"
#include "png/png_image.h"
#include "raster/Graphics.h"

using namespace henkan;

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Detail = {}) {
  std::fprintf(stderr, "conversion_fuzzer: %s %s\n", What, Detail.c_str());
  std::abort();
}

// Pictures above this many pixels are loaded but not encoded: the encoders'
// cost grows with the picture, and the BMP target and the limit tests cover
// the large sizes. One row of up to 65536 pixels stays in (the size limits
// of JPEG and GIF).
constexpr int64_t kMaxEncodedPixels = int64_t{1} << 18;

bool EndsWith(TMemoryStream& S, std::initializer_list<uint8_t> Tail) {
  if (S.Size() < static_cast<int64_t>(Tail.size())) return false;
  return std::memcmp(S.Memory() + S.Size() - Tail.size(), Tail.begin(), Tail.size()) == 0;
}

bool StartsWith(TMemoryStream& S, std::initializer_list<uint8_t> Head) {
  if (S.Size() < static_cast<int64_t>(Head.size())) return false;
  return std::memcmp(S.Memory(), Head.begin(), Head.size()) == 0;
}

// Runs one step; false when it ended in one of the system's exceptions.
template <class F>
bool Step(F&& Action) {
  try {
    Action();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void Jpeg(const TBitmap& Bitmap) {
  TMemoryStream Out;
  if (!Step([&] {
        TJPEGImage Image;
        Image.Assign(&Bitmap);
        Image.SetCompressionQuality(75);
        Image.SaveToStream(Out);
      }))
    return;
  if (!StartsWith(Out, {0xFF, 0xD8, 0xFF}) || !EndsWith(Out, {0xFF, 0xD9})) Fail("JPEG output is no whole JPEG file");
}

void Gif(const TBitmap& Bitmap) {
  TMemoryStream Out;
  if (!Step([&] {
        TGIFImage Image;
        Image.Assign(&Bitmap);
        Image.OptimizeColorMap();
        const int32_t H = Image.Bitmap()->Height();
        const TColor Bottom = Image.Bitmap()->Canvas()->Pixels(0, H - 1);
        auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Image.Images()->FrameAt(0));
        Control->SetTransparent(true);
        Control->SetTransparentColor(Bottom);
        Image.SaveToStream(Out);
      }))
    return;
  if (!StartsWith(Out, {'G', 'I', 'F', '8'}) || !EndsWith(Out, {0x3B})) Fail("GIF output is no whole GIF file");
}

void Png(const TBitmap& Bitmap) {
  TMemoryStream Out;
  if (!Step([&] {
        TPngImage Image;
        Image.Assign(&Bitmap);
        Image.SetCompressionLevel(7);
        const TColor Bottom = Image.Canvas()->Pixels(0, Image.Height() - 1);
        Image.SetTransparent(true);
        Image.SetTransparentColor(Bottom);
        Image.SaveToStream(Out);
      }))
    return;
  if (!StartsWith(Out, {0x89, 'P', 'N', 'G', 13, 10, 26, 10}) ||
      !EndsWith(Out, {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}))
    Fail("PNG output is no whole PNG file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBitmap Bitmap;
  if (Size % 2 == 1) {
    Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  }
  TMemoryStream In;
  In.WriteBuffer(Data, static_cast<int64_t>(Size));
  In.SetPosition(0);
  if (!Step([&] { Bitmap.LoadFromStream(In); })) return 0;
  if (Bitmap.Empty() || int64_t{Bitmap.Width()} * Bitmap.Height() > kMaxEncodedPixels) return 0;
  Jpeg(Bitmap);
  Gif(Bitmap);
  Png(Bitmap);
  return 0;
}
