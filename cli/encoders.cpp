#include "encoders.h"

#include <algorithm>
#include <new>
#include <string>

#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/platform/exceptions.h>
#include <henkan/png/png_image.h>

namespace henkan {

namespace {

// Alpha below this is transparent in a GIF, which has no partial alpha.
constexpr uint8_t kGifOpaqueFrom = 128;

bool HasAlpha(const TBitmap& Bitmap) {
  if (Bitmap.PixelFormat() != TPixelFormat::pf32bit) return false;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Row = Bitmap.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      if (Row[4 * size_t(X) + 3] != 255) return true;
  }
  return false;
}

// The picture's colours without the premultiplication, alpha as it is:
// what --keep-alpha writes. A bitmap of its own, sharing the raster until
// the colours change.
std::unique_ptr<TBitmap> StraightCopy(TBitmap& Bitmap) {
  auto Straight = std::make_unique<TBitmap>();
  Straight->Assign(&Bitmap);
  if (Straight->AlphaFormat() == TAlphaFormat::afDefined) Straight->SetAlphaFormat(TAlphaFormat::afIgnored);
  return Straight;
}

// The window's JPEG steps. Grayscale comes before the assignment: set
// after it, it frees the bitmap assigned and the file would be empty.
std::unique_ptr<TGraphic> PrepareJpeg(TBitmap& Bitmap, const TEncoderSettings& Settings,
                                      const TProgressEvent& OnProgress) {
  auto Jpeg = std::make_unique<TJPEGImage>();
  Jpeg->SetOnProgress(OnProgress);
  Jpeg->SetGrayscale(Settings.JpegGrayscale);
  Jpeg->Assign(&Bitmap);
  Jpeg->SetCompressionQuality(Settings.JpegQuality);
  Jpeg->SetProgressiveEncoding(Settings.JpegProgressive);
  return Jpeg;
}

// The colour index the pixels of alpha below 128 take: a new entry when
// the table has room, else the least used one, whose pixels move to the
// nearest other colour.
int32_t TransparentIndexFor(TGIFFrame& Frame) {
  TGIFColorMap* Map = Frame.ActiveColorMap();
  if (Map->Count() < kMaxColors) return Map->Add(TColor(0));
  TColorUsageArray Usage{};
  Map->CountColorUsage(Usage);
  const auto Least = std::min_element(Usage.begin(), Usage.begin() + Map->Count(),
                                      [](const TColorUsage& A, const TColorUsage& B) { return A.Count < B.Count; });
  const int32_t Freed = Least->Index;
  const TGIFColor Gone = Map->Data()[Freed];
  int32_t Nearest = Freed == 0 ? 1 : 0;
  int64_t Best = INT64_MAX;
  for (int32_t I = 0; I < Map->Count(); ++I) {
    if (I == Freed) continue;
    const TGIFColor C = Map->Data()[I];
    const int64_t D = (C.Red - Gone.Red) * (C.Red - Gone.Red) + (C.Green - Gone.Green) * (C.Green - Gone.Green) +
                      (C.Blue - Gone.Blue) * (C.Blue - Gone.Blue);
    if (D < Best) Best = D, Nearest = I;
  }
  uint8_t* Data = Frame.Data();
  for (int64_t P = 0; P < Frame.DataSize(); ++P)
    if (Data[P] == Freed) Data[P] = static_cast<uint8_t>(Nearest);
  return Freed;
}

// Marks the pixels of alpha below 128 in Alpha transparent through one
// colour index of their own.
void KeepGifAlpha(TGIFImage& Gif, const TBitmap& Alpha) {
  TGIFFrame& Frame = *Gif.Images()->FrameAt(0);
  const int32_t Index = TransparentIndexFor(Frame);
  uint8_t* Data = Frame.Data();
  const int32_t Width = Alpha.Width();
  for (int32_t Y = 0; Y < Alpha.Height(); ++Y) {
    const uint8_t* Row = Alpha.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Width; ++X)
      if (Row[4 * size_t(X) + 3] < kGifOpaqueFrom) Data[size_t(Y) * size_t(Width) + size_t(X)] = uint8_t(Index);
  }
  auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(&Frame);
  Control->SetTransparent(true);
  Control->SetTransparentColorIndex(Index);
}

// The window's GIF steps with the reduction's settings set before the
// assignment (which reduces) and the transparency as asked.
std::unique_ptr<TGraphic> PrepareGif(TBitmap& Bitmap, const TEncoderSettings& Settings,
                                     const TProgressEvent& OnProgress) {
  const bool KeepAlpha = Settings.KeepAlpha && HasAlpha(Bitmap);
  std::unique_ptr<TBitmap> Straight = KeepAlpha ? StraightCopy(Bitmap) : nullptr;
  auto Gif = std::make_unique<TGIFImage>();
  Gif->SetOnProgress(OnProgress);
  Gif->SetColorReduction(Settings.Reduction);
  Gif->SetDitherMode(Settings.Dither);
  Gif->SetReductionBits(Settings.ColourBits);
  // The import reduces a copy: the alpha is read from Straight afterwards.
  std::unique_ptr<TBitmap> Reduced;
  if (Straight) {
    Reduced = std::make_unique<TBitmap>();
    Reduced->Assign(Straight.get());
  }
  Gif->Assign(Straight ? static_cast<TPersistent*>(Reduced.get()) : &Bitmap);
  Gif->OptimizeColorMap();
  if (KeepAlpha) {
    KeepGifAlpha(*Gif, *Straight);
  } else if (Settings.Transparent == TTransparentChoice::tcBottomLeft) {
    MarkBottomLeftTransparent(*Gif);
  }
  return Gif;
}

// Alpha into the PNG's own alpha plane: RGBA with straight colours.
void KeepPngAlpha(TPngImage& Png, const TBitmap& Straight) {
  Png.CreateAlpha();
  for (int32_t Y = 0; Y < Straight.Height(); ++Y) {
    const uint8_t* Row = Straight.ReadOnlyRowAddress(Y);
    uint8_t* Alpha = Png.AlphaRow(Y);
    for (int32_t X = 0; X < Straight.Width(); ++X) Alpha[X] = Row[4 * size_t(X) + 3];
  }
}

std::unique_ptr<TGraphic> PreparePng(const TActionFormat& Format, TBitmap& Bitmap, const TEncoderSettings& Settings,
                                     const TProgressEvent& OnProgress) {
  const bool KeepAlpha = Settings.KeepAlpha && HasAlpha(Bitmap);
  std::unique_ptr<TBitmap> Straight = KeepAlpha ? StraightCopy(Bitmap) : nullptr;
  std::unique_ptr<TGraphic> Graphic = Format.Prepare(Straight ? *Straight : Bitmap, OnProgress);
  auto& Png = static_cast<TPngImage&>(*Graphic);
  Png.SetCompressionLevel(static_cast<TCompressionLevel>(Settings.PngLevel));
  Png.SetFilters(Settings.PngFilters);
  Png.SetInterlaceMethod(Settings.PngInterlace ? TInterlaceMethod::imAdam7 : TInterlaceMethod::imNone);
  if (KeepAlpha || Settings.Transparent == TTransparentChoice::tcNone) {
    Png.RemoveTransparency();
    Png.SetTransparent(false);
  }
  if (KeepAlpha) KeepPngAlpha(Png, *Straight);
  return Graphic;
}

}  // namespace

std::unique_ptr<TGraphic> PrepareEncoder(const TActionFormat& Format, TBitmap& Bitmap, const TEncoderSettings& Settings,
                                         const TProgressEvent& OnProgress) try {
  if (Settings.AreTheWindows(Format)) return Format.Prepare(Bitmap, OnProgress);
  const std::string Name = Format.Name;
  if (Name == "jpeg") return PrepareJpeg(Bitmap, Settings, OnProgress);
  if (Name == "gif") return PrepareGif(Bitmap, Settings, OnProgress);
  return PreparePng(Format, Bitmap, Settings, OnProgress);
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

}  // namespace henkan
