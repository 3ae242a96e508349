#include "cli/html_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "cli/report.h"
#include "platform/streams.h"
#include "png/png_image.h"

namespace henkan {

bool TRgbaPicture::Opaque() const {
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
    for (int32_t X = 0; X < Picture.Width; ++X, Bgr += Step, Out += 4) {
      Out[0] = Bgr[2];
      Out[1] = Bgr[1];
      Out[2] = Bgr[0];
      Out[3] = 255;
    }
  }
  return Picture;
}

TRgbaPicture ErrorMap(const TRgbaPicture& Loaded, const TRgbaPicture& Decoded, int Gain) {
  TRgbaPicture Map{Decoded.Width, Decoded.Height, std::vector<uint8_t>(Decoded.Rgba.size())};
  const int32_t Width = std::min(Loaded.Width, Decoded.Width);
  const int32_t Height = std::min(Loaded.Height, Decoded.Height);
  for (int32_t Y = 0; Y < Map.Height; ++Y) {
    for (int32_t X = 0; X < Map.Width; ++X) {
      uint8_t* Out = Map.Pixel(X, Y);
      Out[3] = 255;
      // A size the loaded picture does not have is all error.
      if (X >= Width || Y >= Height) {
        Out[0] = Out[1] = Out[2] = 255;
        continue;
      }
      const uint8_t* A = Loaded.Pixel(X, Y);
      const uint8_t* B = Decoded.Pixel(X, Y);
      for (int C = 0; C < 3; ++C) Out[C] = uint8_t(std::min(255, std::abs(int(A[C]) - int(B[C])) * Gain));
    }
  }
  return Map;
}

TRgbaPicture HiddenPixelMask(const TRgbaPicture& Loaded, const TRgbaPicture& Decoded, uint64_t& Hidden) {
  TRgbaPicture Mask{Decoded.Width, Decoded.Height, std::vector<uint8_t>(Decoded.Rgba.size())};
  Hidden = 0;
  for (int32_t Y = 0; Y < Mask.Height; ++Y) {
    for (int32_t X = 0; X < Mask.Width; ++X) {
      uint8_t* Out = Mask.Pixel(X, Y);
      Out[3] = 255;
      if (Decoded.Pixel(X, Y)[3] == 0) {
        ++Hidden;
        Out[0] = 255, Out[1] = 0, Out[2] = 255;
        continue;
      }
      // The rest as a faint grey picture, so the hidden pixels stand out
      // yet can be placed.
      const bool Inside = X < Loaded.Width && Y < Loaded.Height;
      const uint8_t* P = Inside ? Loaded.Pixel(X, Y) : Decoded.Pixel(X, Y);
      const int Grey = (P[0] * 77 + P[1] * 150 + P[2] * 29) >> 8;
      Out[0] = Out[1] = Out[2] = uint8_t(160 + Grey * 80 / 255);
    }
  }
  return Mask;
}

int32_t ScaleFactorFor(const TRgbaPicture& Picture, uint64_t MaxPixels) {
  int32_t Factor = 1;
  while (Picture.Pixels() / (uint64_t(Factor) * uint64_t(Factor)) > MaxPixels) ++Factor;
  return Factor;
}

TRgbaPicture Downscaled(const TRgbaPicture& Picture, int32_t Factor) {
  if (Factor <= 1) return Picture;
  TRgbaPicture Small{(Picture.Width + Factor - 1) / Factor, (Picture.Height + Factor - 1) / Factor, {}};
  Small.Rgba.resize(Small.Pixels() * 4);
  for (int32_t Y = 0; Y < Small.Height; ++Y) {
    for (int32_t X = 0; X < Small.Width; ++X) {
      const int32_t X1 = std::min(Picture.Width, (X + 1) * Factor);
      const int32_t Y1 = std::min(Picture.Height, (Y + 1) * Factor);
      uint64_t Sum[4] = {0, 0, 0, 0};
      for (int32_t SY = Y * Factor; SY < Y1; ++SY)
        for (int32_t SX = X * Factor; SX < X1; ++SX)
          for (int C = 0; C < 4; ++C) Sum[C] += Picture.Pixel(SX, SY)[C];
      const uint64_t Count = uint64_t(X1 - X * Factor) * uint64_t(Y1 - Y * Factor);
      for (int C = 0; C < 4; ++C) Small.Pixel(X, Y)[C] = uint8_t((Sum[C] + Count / 2) / Count);
    }
  }
  return Small;
}

namespace {

std::unique_ptr<TPngImage> PngOf(const TRgbaPicture& Picture) {
  const bool Opaque = Picture.Opaque();
  auto Png = TPngImage::CreateBlank(Opaque ? COLOR_RGB : COLOR_RGBALPHA, 8, Picture.Width, Picture.Height);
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

std::string PngDataUri(const TRgbaPicture& Picture) {
  TMemoryStream Stream;
  PngOf(Picture)->SaveToStream(Stream);
  return "data:image/png;base64," + Base64({Stream.Memory(), size_t(Stream.Size())});
}

std::string Base64(std::span<const uint8_t> Bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Text;
  Text.reserve((Bytes.size() + 2) / 3 * 4);
  size_t I = 0;
  for (; I + 3 <= Bytes.size(); I += 3) {
    const uint32_t V = uint32_t(Bytes[I]) << 16 | uint32_t(Bytes[I + 1]) << 8 | Bytes[I + 2];
    for (int Shift = 18; Shift >= 0; Shift -= 6) Text += kDigits[(V >> Shift) & 63];
  }
  const size_t Rest = Bytes.size() - I;
  if (Rest == 0) return Text;
  const uint32_t V = uint32_t(Bytes[I]) << 16 | (Rest == 2 ? uint32_t(Bytes[I + 1]) << 8 : 0);
  Text += kDigits[(V >> 18) & 63];
  Text += kDigits[(V >> 12) & 63];
  Text += Rest == 2 ? kDigits[(V >> 6) & 63] : '=';
  Text += '=';
  return Text;
}

}  // namespace henkan
