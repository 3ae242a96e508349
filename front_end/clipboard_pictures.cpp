#include "clipboard_pictures.h"

#include <algorithm>

#include <henkan/gif/gif_image.h>
#include <henkan/gif/gif_renderer.h>
#include <henkan/png/png_image.h>

namespace henkan {

namespace {

// The picture with straight colours: 32-bit (afIgnored) when it has
// alpha, else as it is; null for an empty one.
struct TStraightPicture {
  std::unique_ptr<TBitmap> Bitmap;
  bool Alpha = false;
};

bool AnyAlphaBelowOpaque(const TBitmap& Bitmap) {
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Row = Bitmap.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      if (Row[4 * size_t(X) + 3] != 255) return true;
  }
  return false;
}

TStraightPicture StraightPicture(TGraphic& Picture) {
  TStraightPicture Result;
  if (auto* Gif = dynamic_cast<TGIFImage*>(&Picture)) {
    // The first image as a viewer first shows it, straight alpha.
    TCustomGIFRenderer Renderer(Gif);
    if (Renderer.FrameCount() == 0) return Result;
    Result.Bitmap = Renderer.RenderFrame(0);
    Result.Alpha = AnyAlphaBelowOpaque(*Result.Bitmap);
    return Result;
  }
  Result.Bitmap = std::make_unique<TBitmap>();
  // Without a preset a picture with alpha comes as 32 bits, straight.
  Result.Bitmap->Assign(&Picture);
  if (Result.Bitmap->PixelFormat() != TPixelFormat::pf32bit) return Result;
  if (dynamic_cast<TBitmap*>(&Picture) != nullptr) {
    // A bitmap's fourth byte is alpha only when its AlphaFormat says so;
    // then its colours are premultiplied.
    Result.Alpha = Result.Bitmap->AlphaFormat() != TAlphaFormat::afIgnored;
    Result.Bitmap->SetAlphaFormat(TAlphaFormat::afIgnored);
    return Result;
  }
  Result.Alpha = true;
  return Result;
}

}  // namespace

std::unique_ptr<TPngImage> ClipboardPng(TGraphic& Picture) {
  TStraightPicture Straight = StraightPicture(Picture);
  if (!Straight.Bitmap || Straight.Bitmap->Empty()) return nullptr;
  auto Png = std::make_unique<TPngImage>();
  Png->Assign(Straight.Bitmap.get());
  if (!Straight.Alpha) return Png;
  Png->CreateAlpha();
  for (int32_t Y = 0; Y < Png->Height(); ++Y) {
    const uint8_t* From = Straight.Bitmap->ReadOnlyRowAddress(Y);
    uint8_t* Alpha = Png->AlphaRow(Y);
    for (int32_t X = 0; X < Png->Width(); ++X) Alpha[X] = From[4 * size_t(X) + 3];
  }
  return Png;
}

TClipboardItems PictureClipboardItems(TGraphic& Picture) {
  TClipboardItems Items;
  if (Picture.Empty()) return Items;
  Picture.SaveToClipboardFormat(Items);
  if (!HasClipboardItem(Items, CF_PNG))
    if (const std::unique_ptr<TPngImage> Png = ClipboardPng(Picture)) Png->SaveToClipboardFormat(Items);
  // Programs that take the first format they read get the lossless one.
  std::stable_partition(Items.begin(), Items.end(), [](const TClipboardItem& Item) { return Item.Format == CF_PNG; });
  return Items;
}

const std::vector<TClipboardFormat>& PasteFormats() {
  static const std::vector<TClipboardFormat> Formats = {CF_PNG, CF_BMP, CF_JPEG, CF_GIF};
  return Formats;
}

const char* PictureFormatOfClipboardFormat(const TClipboardFormat& Format) {
  if (Format == CF_PNG) return "png";
  if (Format == CF_BMP) return "bmp";
  if (Format == CF_JPEG) return "jpeg";
  if (Format == CF_GIF) return "gif";
  return nullptr;
}

}  // namespace henkan
