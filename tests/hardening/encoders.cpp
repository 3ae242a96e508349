#include "tests/hardening/encoders.h"

#ifdef HENKAN_HAVE_JPEG
#include "jpeg/jpeg.h"
#endif
#ifdef HENKAN_HAVE_GIF
#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#endif
#ifdef HENKAN_HAVE_PNG
#include "png/png_image.h"
#endif

namespace henkan::test {

namespace {

#ifdef HENKAN_HAVE_JPEG
void SaveJpeg(const TBitmap& Bitmap, TStream& Stream) {
  TJPEGImage Jpeg;
  Jpeg.Assign(&Bitmap);
  Jpeg.SetCompressionQuality(75);
  Jpeg.SaveToStream(Stream);
}
#endif

#ifdef HENKAN_HAVE_GIF
void SaveGif(const TBitmap& Bitmap, TStream& Stream) {
  TGIFImage Gif;
  Gif.Assign(&Bitmap);
  Gif.OptimizeColorMap();
  const int32_t Height = Gif.Bitmap()->Height();
  const TColor Bottom = Gif.Bitmap()->Canvas()->Pixels(0, Height - 1);
  auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Gif.Images()->FrameAt(0));
  Control->SetTransparent(true);
  Control->SetTransparentColor(Bottom);
  Gif.SaveToStream(Stream);
}
#endif

#ifdef HENKAN_HAVE_PNG
void SavePng(const TBitmap& Bitmap, TStream& Stream) {
  TPngImage Png;
  Png.Assign(&Bitmap);
  Png.SetCompressionLevel(7);
  const TColor Bottom = Png.Canvas()->Pixels(0, Png.Height() - 1);
  Png.SetTransparent(true);
  Png.SetTransparentColor(Bottom);
  Png.SaveToStream(Stream);
}
#endif

}  // namespace

const std::vector<TEncoder>& Encoders() {
  static const std::vector<TEncoder> List = {
#ifdef HENKAN_HAVE_JPEG
      {"jpeg", ".jpg", SaveJpeg},
#endif
#ifdef HENKAN_HAVE_GIF
      {"gif", ".gif", SaveGif},
#endif
#ifdef HENKAN_HAVE_PNG
      {"png", ".png", SavePng},
#endif
  };
  return List;
}

std::string EncoderName(const TEncoder& Encoder) { return Encoder.Name; }

}  // namespace henkan::test
