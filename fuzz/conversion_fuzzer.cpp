// Fuzzes the whole conversion: the bytes are loaded as a BMP file the way
// the window's actions load one (with the 32-bit preset for inputs of odd
// length), then handed to the JPEG, GIF and PNG encoders with the actions'
// options, each writing into a memory stream. The reader's pixel budget
// bounds the picture, so that every input is encoded.
//
// Beyond what the sanitizers see, the target aborts when anything but one
// of the system's own exceptions leaves a step, when an encoder reports
// success for output that is not a whole file of its format (signature at
// the start, end marker at the end), when libjpeg, giflib or libpng cannot
// decode an output or warn about it, or when a GIF or PNG decodes to
// anything but the pixels the encoder held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "gif/reduction/color_lookup.h"
#include <henkan/gif/gif_color_map.h>
#include <henkan/gif/gif_extensions.h>
#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>
#include <henkan/raster/Graphics.h>
#include <henkan/readback/readback.h>

using namespace henkan;

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Detail = {}) {
  std::fprintf(stderr, "conversion_fuzzer: %s %s\n", What, Detail.c_str());
  std::abort();
}

// A lookup that makes its cell tables at once, as a large picture's lookup
// has them by the time most of its pixels come. Within the pixel budget the
// reduction's own lookup never gets past scanning the palette, so a
// quarter of the inputs (those of length 3 mod 4, which the fuzzer can
// steer towards) reduce through this one instead.
std::unique_ptr<TColorLookup> CreateLookupWithCells(const HPALETTE& Palette) {
  auto Lookup = std::make_unique<TSlowColorLookup>(Palette);
  Lookup->MakeCellTables();
  return Lookup;
}

// The reader's pixel budget: a header of a few bytes may declare any size,
// and the encoders' cost grows with the picture. At 32 x 32 pixels (or one
// row of 1024) the largest picture a header can ask for, black where the
// file has no pixels, costs the three encoders a millisecond or two more
// than the smallest under the sanitizers; larger sizes and the format
// limits are the limit tests' job.
constexpr uint64_t kMaxPixels = 1024;

std::vector<uint8_t> Bytes(TMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

void ExpectClean(const char* Format, const readback::TFacts& D, int32_t Width, int32_t Height) {
  if (!D.Decoded()) Fail(Format, "does not decode: " + D.Problem);
  if (!D.Warnings.empty()) Fail(Format, "decodes with a warning: " + D.Warnings.front());
  if (D.Width != Width || D.Height != Height) Fail(Format, "decodes to another size");
}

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
  ExpectClean("JPEG", readback::Decode(readback::TFormat::Jpeg, Bytes(Out)), Bitmap.Width(), Bitmap.Height());
}

void Gif(const TBitmap& Bitmap) {
  TMemoryStream Out;
  TGIFImage Image;
  if (!Step([&] {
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
  const std::vector<uint8_t> File = Bytes(Out);
  const readback::TPicture D = readback::Decode(readback::TFormat::Gif, File);
  ExpectClean("GIF", D, Bitmap.Width(), Bitmap.Height());
  const readback::TGifStructure Blocks = readback::ReadGifStructure(File);
  if (Blocks.Frames.size() != 1) Fail("GIF decodes to another number of frames");
  const std::vector<uint8_t>& Indices = Blocks.Frames[0].Indices;
  TGIFFrame* Frame = Image.Images()->FrameAt(0);
  if (Indices.size() != static_cast<size_t>(Frame->DataSize()) ||
      !std::equal(Indices.begin(), Indices.end(), Frame->Data()))
    Fail("GIF decodes to other pixel indices");
  const TGIFColorMap* Map = Frame->ActiveColorMap();
  if (D.Palette.size() < static_cast<size_t>(Map->Count())) Fail("GIF decodes to a shorter colour table");
  for (int32_t I = 0; I < Map->Count(); ++I) {
    const TGIFColor& C = Map->Data()[I];
    if (D.Palette[size_t(I)] != readback::TRgb{C.Red, C.Green, C.Blue}) Fail("GIF decodes to other colours");
  }
  if (D.TransparentIndex != Frame->GraphicControlExtension()->TransparentColorIndex())
    Fail("GIF decodes to another transparent index");
}

void Png(const TBitmap& Bitmap) {
  TMemoryStream Out;
  TPngImage Image;
  TColor Bottom = 0;
  if (!Step([&] {
        Image.Assign(&Bitmap);
        Image.SetCompressionLevel(7);
        Bottom = Image.Canvas()->Pixels(0, Image.Height() - 1);
        Image.SetTransparent(true);
        Image.SetTransparentColor(Bottom);
        Image.SaveToStream(Out);
      }))
    return;
  if (!StartsWith(Out, {0x89, 'P', 'N', 'G', 13, 10, 26, 10}) ||
      !EndsWith(Out, {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}))
    Fail("PNG output is no whole PNG file");
  const readback::TPicture D = readback::Decode(readback::TFormat::Png, Bytes(Out));
  ExpectClean("PNG", D, Bitmap.Width(), Bitmap.Height());
  // The image's size is read from its header chunk: once, not per pixel.
  const int32_t Width = Image.Width(), Height = Image.Height();
  TCanvas* Canvas = Image.Canvas();
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      const uint8_t* P = D.Pixel(X, Y);
      if (RGB(P[0], P[1], P[2]) != Canvas->Pixels(X, Y)) Fail("PNG decodes to other pixels");
    }
  const std::optional<readback::TRgb> Key = D.TransparentColour;
  if (!Key || RGB(Key->R, Key->G, Key->B) != Bottom) Fail("PNG decodes to another transparent colour");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBitmap Bitmap;
  Bitmap.SetReadOptions({kMaxPixels});
  if (Size % 2 == 1) {
    Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  }
  TMemoryStream In;
  In.WriteBuffer(Data, static_cast<int64_t>(Size));
  In.SetPosition(0);
  if (!Step([&] { Bitmap.LoadFromStream(In); })) return 0;
  if (Bitmap.Empty()) return 0;
  if (static_cast<uint64_t>(Bitmap.Width()) * static_cast<uint64_t>(Bitmap.Height()) > kMaxPixels)
    Fail("a picture above the budget loaded");
  Jpeg(Bitmap);
  PaletteLookupClass = Size % 4 == 3 ? &CreateLookupWithCells : &TSlowColorLookup::Create;
  Gif(Bitmap);
  Png(Bitmap);
  return 0;
}
