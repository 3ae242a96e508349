// The PNG floor of bench/compare: zlib's deflate alone, at level 7 with
// zlib's other defaults, over the rows a Sub-filtered 8-bit RGB PNG of the
// BMP carries. Everything before the deflate (reading, premultiplying a
// 32-bit file as henkan-convert loads it, filtering) is left out of the
// time, so the figure is what no PNG writer at this level can beat.
//
//   deflate_floor FILE.bmp [--no-premultiply]   prints "<bytes> <ms>"
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t Le32(const std::vector<uint8_t>& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

int Fail(const char* Why) {
  std::fprintf(stderr, "deflate_floor: %s\n", Why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: deflate_floor FILE.bmp [--no-premultiply]");
  const bool Premultiply = !(argc > 2 && std::strcmp(argv[2], "--no-premultiply") == 0);
  std::ifstream In(argv[1], std::ios::binary);
  const std::vector<uint8_t> File{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  if (File.size() < 54 || File[0] != 'B' || File[1] != 'M') return Fail("not a BMP file");
  const uint32_t Offset = Le32(File, 10);
  const int32_t Width = static_cast<int32_t>(Le32(File, 18));
  const int32_t SignedHeight = static_cast<int32_t>(Le32(File, 22));
  const int Bits = File[28] | File[29] << 8;
  const uint32_t Compression = Le32(File, 30);
  if ((Bits != 24 && Bits != 32) || (Compression != 0 && Compression != 3) || Width <= 0)
    return Fail("only uncompressed 24-bit and 32-bit BMP files");
  const int32_t Height = SignedHeight < 0 ? -SignedHeight : SignedHeight;
  const size_t Step = size_t(Bits / 8), Stride = (size_t(Width) * Step + 3) & ~size_t{3};
  if (File.size() < Offset + Stride * size_t(Height)) return Fail("the file is cut short");

  // Filter type 1 then each byte minus the one a pixel before it.
  const size_t RowBytes = size_t(Width) * 3;
  std::vector<uint8_t> Filtered(size_t(Height) * (RowBytes + 1));
  std::vector<uint8_t> Rgb(RowBytes);
  for (int32_t Y = 0; Y < Height; ++Y) {
    const int32_t Stored = SignedHeight < 0 ? Y : Height - 1 - Y;
    const uint8_t* P = &File[Offset + size_t(Stored) * Stride];
    for (int32_t X = 0; X < Width; ++X, P += Step) {
      const uint32_t A = Step == 4 && Premultiply ? P[3] : 255;
      for (int C = 0; C < 3; ++C) Rgb[size_t(X) * 3 + size_t(C)] = uint8_t((P[2 - C] * A + 127) / 255);
    }
    uint8_t* Out = &Filtered[size_t(Y) * (RowBytes + 1)];
    Out[0] = 1;
    for (size_t I = 0; I < RowBytes; ++I) Out[1 + I] = uint8_t(Rgb[I] - (I >= 3 ? Rgb[I - 3] : 0));
  }

  std::vector<uint8_t> Buffer(1 << 16);
  uint64_t Bytes = 0;
  const auto Start = std::chrono::steady_clock::now();
  z_stream Z{};
  if (deflateInit(&Z, 7) != Z_OK) return Fail("deflateInit failed");
  Z.next_in = Filtered.data();
  Z.avail_in = static_cast<uInt>(Filtered.size());
  int Status = Z_OK;
  while (Status != Z_STREAM_END) {
    Z.next_out = Buffer.data();
    Z.avail_out = static_cast<uInt>(Buffer.size());
    Status = deflate(&Z, Z_FINISH);
    if (Status != Z_OK && Status != Z_STREAM_END) return Fail("deflate failed");
    Bytes += Buffer.size() - Z.avail_out;
  }
  deflateEnd(&Z);
  const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  std::printf("%llu %.1f\n", static_cast<unsigned long long>(Bytes), Ms);
  return 0;
}
