/*
 * Converts pictures between the raster, a plain RGBA array and text that a page can embed.
 * PictureOfBitmap fills the array from a bitmap; PngDataUri encodes it as a PNG in memory and
 * passes the bytes through DataUri and Base64. The hash and the count of clear pixels work on bare
 * RGBA spans, so they need no picture object, while EnlargementFor derives a display factor from
 * the dimensions alone.
 */
#include <henkan/cli/html_pictures.h>

#include <algorithm>
#include <memory>

#include <henkan/cli/report.h>
#include <henkan/platform/streams.h>
#include <henkan/png/png_image.h>

namespace henkan {

bool TRgbaPicture::Opaque() const {
  // Starts at the first alpha byte and steps from alpha to alpha; a picture without pixels counts
  // as opaque.
  for (size_t I = 3; I < Rgba.size(); I += 4)
    if (Rgba[I] != 255) return false;
  return true;
}

TRgbaPicture PictureOfBitmap(TBitmap& Loaded) {
  TReferenceRows Source(Loaded);
  const int Step = Source.Step();
  TRgbaPicture Picture{Source.Width(), Source.Height(), {}};
  Picture.Rgba.resize(Picture.Pixels() * 4);
  for (int32_t Y = 0; Y < Picture.Height; ++Y) {
    const uint8_t* Bgr = Source.Row(Y);
    uint8_t* Out = Picture.Pixel(0, Y);
    // Step is the source's distance between pixels, so a fourth byte, where there is one, is
    // skipped and never reaches the output's alpha.
    for (int32_t X = 0; X < Picture.Width; ++X, Bgr += Step, Out += 4) {
      Out[0] = Bgr[2];
      Out[1] = Bgr[1];
      Out[2] = Bgr[0];
      Out[3] = 255;
    }
  }
  return Picture;
}

// The page's script repeats this calculation on the browser's pixels, so constants, byte order and
// the treatment of clear pixels must change in both places together; otherwise matching pictures
// would be reported as decoded differently. Colour under alpha 0 is left out because a canvas does
// not keep it.
uint32_t PixelHash(std::span<const uint8_t> Rgba) {
  uint32_t Hash = 0x811c9dc5;
  // A trailing group of fewer than four bytes is ignored.
  for (size_t I = 0; I + 4 <= Rgba.size(); I += 4) {
    const bool Clear = Rgba[I + 3] == 0;
    for (size_t C = 0; C < 4; ++C) {
      Hash ^= Clear ? 0 : Rgba[I + C];
      Hash *= 0x01000193;
    }
  }
  return Hash;
}

uint64_t ClearPixels(std::span<const uint8_t> Rgba) {
  uint64_t Count = 0;
  for (size_t I = 3; I < Rgba.size(); I += 4) Count += Rgba[I] == 0;
  return Count;
}

int32_t EnlargementFor(int32_t Width, int32_t Height) {
  if (Width <= 0 || Height <= 0) return 1;
  const int32_t Long = std::max(Width, Height), Short = std::min(Width, Height);
  // The division gives 0 once the long side exceeds kEnlargedSide, so the factor is held at 1 and
  // large pictures are not reduced here.
  const int32_t Factor = std::max(1, kEnlargedSide / Long);
  if (Short * Factor >= kThinSide) return Factor;
  // Rounds up, so that the short side reaches at least kThinSide even if the long side then passes
  // kEnlargedSide. If kThinSide were 16, a short side of 3 would give (16 + 2) / 3 = 6, hence 18.
  return (kThinSide + Short - 1) / Short;
}

namespace {

std::unique_ptr<TPngImage> PngOf(const TRgbaPicture& Picture) {
  const bool Opaque = Picture.Opaque();
  // The colour type decides whether an alpha plane is used, so the row loop below must test the
  // same Opaque value.
  auto Png = TPngImage::CreateBlank(Opaque ? COLOR_RGB : COLOR_RGBALPHA, 8, Picture.Width, Picture.Height);
  // Level 3 instead of the writer's 7: on a 2560 x 1600 photo a third of
  // the conversion's time for 2% more bytes.
  Png->SetCompressionLevel(3);
  for (int32_t Y = 0; Y < Picture.Height; ++Y) {
    uint8_t* Bgr = Png->ImageRow(Y);
    uint8_t* Alpha = Opaque ? nullptr : Png->AlphaRow(Y);
    const uint8_t* In = Picture.Pixel(0, Y);
    for (int32_t X = 0; X < Picture.Width; ++X, In += 4, Bgr += 3) {
      Bgr[0] = In[2];
      Bgr[1] = In[1];
      Bgr[2] = In[0];
      if (Alpha) Alpha[X] = In[3];
    }
  }
  return Png;
}

}  // namespace

std::string DataUri(std::string_view Mime, std::span<const uint8_t> Bytes) {
  return "data:" + std::string(Mime) + ";base64," + Base64(Bytes);
}

std::string PngDataUri(const TRgbaPicture& Picture) {
  TMemoryStream Stream;
  PngOf(Picture)->SaveToStream(Stream);
  // The span points into Stream's memory, so the text has to be built before Stream goes out of
  // scope, as it is here.
  return DataUri("image/png", {Stream.Memory(), size_t(Stream.Size())});
}

std::string Base64(std::span<const uint8_t> Bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Text;
  // Every begun group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  Text.reserve((Bytes.size() + 2) / 3 * 4);
  size_t I = 0;
  for (; I + 3 <= Bytes.size(); I += 3) {
    const uint32_t V = uint32_t(Bytes[I]) << 16 | uint32_t(Bytes[I + 1]) << 8 | Bytes[I + 2];
    for (int Shift = 18; Shift >= 0; Shift -= 6) Text += kDigits[(V >> Shift) & 63];
  }
  const size_t Rest = Bytes.size() - I;
  if (Rest == 0) return Text;
  // One or two bytes are left here; the missing ones count as zero bits and show as '=' in the
  // text. A single byte 0x4D gives the digits 19 and 16, so "TQ==".
  const uint32_t V = uint32_t(Bytes[I]) << 16 | (Rest == 2 ? uint32_t(Bytes[I + 1]) << 8 : 0);
  Text += kDigits[(V >> 18) & 63];
  Text += kDigits[(V >> 12) & 63];
  Text += Rest == 2 ? kDigits[(V >> 6) & 63] : '=';
  Text += '=';
  return Text;
}

}  // namespace henkan
