// Writes the window program's icon as a PNG through our own PNG writer: a
// rounded tile whose left half is a smooth colour gradient and whose right
// half is the same gradient in coarse blocks of four levels per channel (a
// picture before and after colour reduction), with an arrow from one to
// the other. Outside the tile is a key colour that the PNG's tRNS chunk
// marks transparent.
//
//   make_icon SIZE OUT.png      SIZE from 16 to 1024 pixels
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <henkan/platform/exceptions.h>
#include <henkan/png/png_image.h>
#include <henkan/raster/Graphics.h>

namespace {

using namespace henkan;

struct TRgb {
  uint8_t R, G, B;
  bool operator==(const TRgb&) const = default;
};

constexpr TRgb kKey{0xFF, 0x00, 0xFF};  // magenta: never inside the tile
constexpr TColor kKeyColor = RGB(kKey.R, kKey.G, kKey.B);

// U and V run from 0 to 1 across and down the icon.
bool InsideTile(double U, double V) {
  constexpr double Margin = 1.0 / 16, Radius = 3.0 / 16;
  const double Lo = Margin + Radius, Hi = 1 - Margin - Radius;
  const double DX = U < Lo ? Lo - U : (U > Hi ? U - Hi : 0);
  const double DY = V < Lo ? Lo - V : (V > Hi ? V - Hi : 0);
  if (U < Margin || U > 1 - Margin || V < Margin || V > 1 - Margin) return false;
  return DX * DX + DY * DY <= Radius * Radius;
}

bool InsideArrow(double U, double V) {
  const double Offset = std::abs(V - 0.5);
  if (U >= 0.30 && U < 0.58) return Offset <= 0.06;
  if (U >= 0.58 && U <= 0.76) return Offset <= 0.18 * (0.76 - U) / 0.18;
  return false;
}

uint8_t Channel(double Value) { return static_cast<uint8_t>(std::clamp(std::lround(Value * 255), 0L, 255L)); }

// Four levels, as a reduction to a few colours would leave them.
double Posterized(double Value) { return std::round(Value * 3) / 3; }

TRgb IconColor(double U, double V) {
  if (!InsideTile(U, V)) return kKey;
  if (InsideArrow(U, V)) return {255, 255, 255};
  const bool Reduced = U > 0.5;
  // The reduced half in coarse blocks, each one colour of a few levels.
  if (Reduced) U = (std::floor(U * 8) + 0.5) / 8, V = (std::floor(V * 8) + 0.5) / 8;
  double R = 0.95 - 0.6 * V, G = 0.25 + 0.6 * U * (1 - V) + 0.1 * V, B = 0.35 + 0.55 * V;
  if (Reduced) R = Posterized(R), G = Posterized(G), B = Posterized(B);
  // Away from pure magenta, whatever the gradient does.
  TRgb C{Channel(R), Channel(G), Channel(B)};
  if (C == kKey) C.G = 1;
  return C;
}

void DrawIcon(TBitmap& Bitmap, int32_t Size) {
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(Size, Size);
  for (int32_t Y = 0; Y < Size; ++Y) {
    uint8_t* Row = Bitmap.RowAddress(Y);
    for (int32_t X = 0; X < Size; ++X) {
      // Sampled at the pixel's centre.
      const TRgb C = IconColor((X + 0.5) / Size, (Y + 0.5) / Size);
      Row[3 * X] = C.B;
      Row[3 * X + 1] = C.G;
      Row[3 * X + 2] = C.R;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE OUT.png\n");
    return 2;
  }
  char* End = nullptr;
  const long Size = std::strtol(argv[1], &End, 10);
  if (*End != '\0' || Size < 16 || Size > 1024) {
    std::fprintf(stderr, "make_icon: SIZE must be 16 to 1024, not %s\n", argv[1]);
    return 2;
  }
  try {
    TBitmap Bitmap;
    DrawIcon(Bitmap, static_cast<int32_t>(Size));
    TPngImage Png;
    Png.Assign(&Bitmap);
    Png.SetCompressionLevel(9);
    Png.SetTransparent(true);
    Png.SetTransparentColor(kKeyColor);
    Png.SaveToFile(argv[2]);
  } catch (const henkan::Exception& E) {
    std::fprintf(stderr, "make_icon: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
