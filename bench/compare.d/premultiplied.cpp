// Writes a 32-bit BMP file as the 24-bit picture henkan-convert compresses
// from it: each colour premultiplied by its alpha (the picture over black),
// the fourth byte dropped.
//
//   premultiplied IN.bmp OUT.bmp
//
// cjpeg then runs on OUT.bmp, so that the JPEG comparison of a 32-bit input
// sets both encoders the same job.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The top byte is widened before its shift, since 0x80 or more shifted as an int would reach the
// sign bit. Bytes 36 00 00 00 (hex) give 54.
uint32_t Read32(const uint8_t* P) { return P[0] | P[1] << 8 | P[2] << 16 | static_cast<uint32_t>(P[3]) << 24; }

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

int Fail(const char* Why) {
  std::fprintf(stderr, "premultiplied: %s\n", Why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: premultiplied IN.bmp OUT.bmp");
  std::ifstream In(argv[1], std::ios::binary);
  const std::vector<uint8_t> File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as empty and is refused here too. The 54 bytes cover
  // both headers, so the fixed offsets read below are in range.
  if (File.size() < 54 || File[0] != 'B' || File[1] != 'M') return Fail("not a BMP file");
  const uint32_t Offset = Read32(&File[10]);
  const int32_t Width = static_cast<int32_t>(Read32(&File[18]));
  const int32_t SignedHeight = static_cast<int32_t>(Read32(&File[22]));
  const uint16_t Bits = static_cast<uint16_t>(File[28] | File[29] << 8);
  const uint32_t Compression = Read32(&File[30]);
  if (Bits != 32 || (Compression != 0 && Compression != 3)) return Fail("only 32-bit BI_RGB or BITFIELDS inputs");
  if (Width <= 0 || SignedHeight == 0 || Width > 65535 || SignedHeight > 65535 || SignedHeight < -65535)
    return Fail("unusable size");
  const uint64_t Height = SignedHeight < 0 ? -static_cast<int64_t>(SignedHeight) : SignedHeight;
  const uint64_t InStride = uint64_t{4} * static_cast<uint64_t>(Width);
  // Offset is checked first so that the subtraction cannot wrap. The division counts whole rows:
  // 20 bytes left at width 2 (8 a row) hold 2 rows, so a height of 3 is refused.
  if (Offset > File.size() || (File.size() - Offset) / InStride < Height) return Fail("truncated pixel data");

  // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
  const uint64_t OutStride = (uint64_t{3} * static_cast<uint64_t>(Width) + 3) & ~uint64_t{3};
  std::vector<uint8_t> Out;
  Out.reserve(54 + OutStride * Height);
  Out.push_back('B');
  Out.push_back('M');
  Put32(Out, static_cast<uint32_t>(54 + OutStride * Height));
  Put32(Out, 0);
  Put32(Out, 54);
  Put32(Out, 40);
  Put32(Out, static_cast<uint32_t>(Width));
  Put32(Out, static_cast<uint32_t>(SignedHeight));  // the same row order
  Put16(Out, 1);
  Put16(Out, 24);
  // These 24 zero bytes complete the 54 bytes of headers announced as the pixel offset; the first
  // four mark the data as uncompressed.
  for (int I = 0; I < 6; ++I) Put32(Out, 0);
  for (uint64_t Y = 0; Y < Height; ++Y) {
    const uint8_t* P = &File[Offset + Y * InStride];
    // Adding 127 rounds the division to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
    // Alpha 255 leaves a colour unchanged, and alpha 0 makes it black.
    for (int32_t X = 0; X < Width; ++X, P += 4)
      for (int C = 0; C < 3; ++C) Out.push_back(static_cast<uint8_t>((P[C] * P[3] + 127) / 255));
    for (uint64_t Pad = 3 * static_cast<uint64_t>(Width); Pad < OutStride; ++Pad) Out.push_back(0);
  }
  std::ofstream Target(argv[2], std::ios::binary);
  Target.write(reinterpret_cast<const char*>(Out.data()), static_cast<std::streamsize>(Out.size()));
  // A failed open leaves the stream in a failed state, so this one test covers it as well.
  return Target ? 0 : Fail("cannot write the output");
}
