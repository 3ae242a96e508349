// A GIF's images as bitmaps, each the logical screen once it is drawn, as
// a caller takes any graphic's images (TGraphic::FrameBitmap).
#include <henkan/gif/gif_image.h>

namespace henkan {

namespace {

// A composited screen as a still picture is taken: 24-bit when every alpha
// byte is 255, else premultiplied under the preset. It arrives straight,
// with afIgnored.
void SettleAlpha(TBitmap& Screen, TAlphaFormat Preset) {
  const int32_t Width = Screen.Width();
  bool Opaque = true;
  for (int32_t Y = 0; Y < Screen.Height() && Opaque; ++Y) {
    const uint8_t* Row = Screen.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Width; ++X)
      if (Row[4 * size_t(X) + 3] != 255) {
        Opaque = false;
        break;
      }
  }
  if (Opaque) Screen.SetPixelFormat(TPixelFormat::pf24bit);
  // On a 24-bit screen only recorded, as on a 24-bit BMP; on a 32-bit one
  // the raster's own premultiplication.
  if (Preset == TAlphaFormat::afDefined) Screen.SetAlphaFormat(TAlphaFormat::afDefined);
}

}  // namespace

int32_t TGIFImage::FrameCount() const {
  // Counting reads the model only; the renderer made for it draws nothing.
  return TCustomGIFRenderer(const_cast<TGIFImage*>(this)).FrameCount();
}

std::unique_ptr<TBitmap> TGIFImage::FrameBitmap(int32_t Index) {
  CheckFrameIndex(Index);
  if (!FFrameRenderer) FFrameRenderer = CreateRenderer();
  std::unique_ptr<TBitmap> Screen = FFrameRenderer->RenderFrame(Index);
  SettleAlpha(*Screen, FReadOptions.AlphaPreset);
  return Screen;
}

}  // namespace henkan
