// Writes the test bitmaps: a deterministic picture with smooth gradients,
// hard edges and fine texture, as a 24-bit and a 32-bit BMP (the latter
// with an alpha channel from 0 to 255, fully transparent and fully opaque
// regions). Uncompressed, 40-byte header, bottom-up, no resolution.
//
//   make_test_bitmaps DIR                      503_24bit.bmp and 502_32bit.bmp
//   make_test_bitmaps --size WxH --bits N OUT  one picture of any size
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TPixel {
  uint8_t B, G, R, A;
};

// A small hash for repeatable noise.
uint32_t Hash(uint32_t X, uint32_t Y, uint32_t Seed) {
  uint32_t H = X * 374761393u + Y * 668265263u + Seed * 2246822519u;
  H = (H ^ (H >> 13)) * 1274126177u;
  return H ^ (H >> 16);
}

// Smoothly interpolated noise on a grid of Cell pixels.
double ValueNoise(double X, double Y, int Cell, uint32_t Seed) {
  const double FX = X / Cell, FY = Y / Cell;
  const int X0 = static_cast<int>(std::floor(FX)), Y0 = static_cast<int>(std::floor(FY));
  const double TX = FX - X0, TY = FY - Y0;
  auto V = [&](int I, int J) { return (Hash(static_cast<uint32_t>(I), static_cast<uint32_t>(J), Seed) & 0xFFFF) / 65535.0; };
  auto S = [](double T) { return T * T * (3 - 2 * T); };
  const double A = V(X0, Y0) + (V(X0 + 1, Y0) - V(X0, Y0)) * S(TX);
  const double B = V(X0, Y0 + 1) + (V(X0 + 1, Y0 + 1) - V(X0, Y0 + 1)) * S(TX);
  return A + (B - A) * S(TY);
}

uint8_t Clamp(double V) { return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : std::lround(V)); }

// Coordinates are scaled to a 128-pixel reference so that every size shows
// the same scene; the grain stays one pixel fine.
TPixel Scene(int X, int Y, int Width, int Height) {
  const double U = X * 128.0 / Width, V = Y * 128.0 / Height;
  // Sky-to-ground gradient with soft clouds.
  double R = 40 + 1.4 * V + 60 * ValueNoise(U, V, 24, 1);
  double G = 90 + 0.9 * V + 50 * ValueNoise(U, V, 16, 2);
  double B = 200 - 1.2 * V + 40 * ValueNoise(U, V, 32, 3);
  // A hard-edged disc and a striped bar.
  const double DX = U - 84, DY = V - 46;
  if (DX * DX + DY * DY < 22 * 22) {
    R = 230 - 0.6 * DY;
    G = 180 + 0.8 * DX;
    B = 30;
  }
  if (V > 92 && V < 110 && U > 10 && U < 70) {
    const bool Stripe = (static_cast<int>(U) / 4) % 2 == 0;
    R = Stripe ? 250 : 20;
    G = Stripe ? 250 : 60;
    B = Stripe ? 250 : 20;
  }
  // Fine texture: per-pixel grain.
  const double Grain = static_cast<int>(Hash(static_cast<uint32_t>(X), static_cast<uint32_t>(Y), 7) % 17) - 8;
  TPixel P{Clamp(B + Grain), Clamp(G + Grain), Clamp(R + Grain), 255};
  // Alpha: transparent on the left edge, opaque on the right, a ramp from
  // 0 to 255 across the middle and a fully transparent hole.
  const double Ramp = (U - 16) * 255.0 / 96.0;
  double Alpha = Ramp;
  const double HX = U - 30, HY = V - 30;
  if (HX * HX + HY * HY < 10 * 10) Alpha = 0;
  P.A = Clamp(Alpha);
  return P;
}

bool WriteBmp(const std::string& Path, int Width, int Height, int Bits) {
  const int BytesPerPixel = Bits / 8;
  const size_t Stride = (static_cast<size_t>(Width) * BytesPerPixel + 3) & ~size_t{3};
  const size_t ImageSize = Stride * static_cast<size_t>(Height);
  std::vector<uint8_t> File(54 + ImageSize, 0);
  auto Put16 = [&](size_t At, uint32_t V) { File[At] = V & 0xFF; File[At + 1] = (V >> 8) & 0xFF; };
  auto Put32 = [&](size_t At, uint32_t V) { Put16(At, V & 0xFFFF); Put16(At + 2, V >> 16); };
  File[0] = 'B';
  File[1] = 'M';
  Put32(2, static_cast<uint32_t>(File.size()));
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, static_cast<uint32_t>(Width));
  Put32(22, static_cast<uint32_t>(Height));
  Put16(26, 1);
  Put16(28, static_cast<uint32_t>(Bits));
  Put32(34, static_cast<uint32_t>(ImageSize));
  for (int Y = 0; Y < Height; ++Y) {
    // Bottom-up: the file's first row is the picture's last.
    uint8_t* Row = File.data() + 54 + Stride * static_cast<size_t>(Height - 1 - Y);
    for (int X = 0; X < Width; ++X) {
      const TPixel P = Scene(X, Y, Width, Height);
      uint8_t* Out = Row + static_cast<size_t>(X) * BytesPerPixel;
      Out[0] = P.B;
      Out[1] = P.G;
      Out[2] = P.R;
      if (BytesPerPixel == 4) Out[3] = P.A;
    }
  }
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
  return static_cast<bool>(Out);
}

int Usage() {
  std::fprintf(stderr, "usage: make_test_bitmaps DIR\n       make_test_bitmaps --size WxH --bits 24|32 OUT.bmp\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    const std::string Dir = argv[1];
    const bool Ok = WriteBmp(Dir + "/503_24bit.bmp", 128, 128, 24) && WriteBmp(Dir + "/502_32bit.bmp", 128, 128, 32);
    return Ok ? 0 : 1;
  }
  if (argc == 6 && std::strcmp(argv[1], "--size") == 0 && std::strcmp(argv[3], "--bits") == 0) {
    int Width = 0, Height = 0;
    if (std::sscanf(argv[2], "%dx%d", &Width, &Height) != 2 || Width <= 0 || Height <= 0) return Usage();
    const int Bits = std::atoi(argv[4]);
    if (Bits != 24 && Bits != 32) return Usage();
    return WriteBmp(argv[5], Width, Height, Bits) ? 0 : 1;
  }
  return Usage();
}
