// libpng's side of the reading rows of bench/compare, and the RGBA file
// they read:
//
//   png_peer write IN.bmp OUT.png        a 24-bit or 32-bit BMP (bottom-up,
//                                        40-byte header) as an RGB or RGBA
//                                        PNG, no other chunk, libpng's
//                                        defaults (level 6, its own filters)
//   png_peer whole FILE.png              png_read_image into the whole
//                                        picture, as a reader that hands
//                                        back a picture does (the samples as
//                                        stored: no transformation asked)
//   png_peer rows FILE.png               png_read_row into one row, the
//                                        streaming floor
//
// The readers print a sum of each row's first and last bytes: the rows are
// used, and no pass of its own over the pixels is added to libpng's.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& Why) {
  std::fprintf(stderr, "png_peer: %s\n", Why.c_str());
  return 1;
}

uint32_t Read32(const uint8_t* P) { return P[0] | P[1] << 8 | P[2] << 16 | static_cast<uint32_t>(P[3]) << 24; }

struct TFile {
  std::FILE* F;
  ~TFile() {
    if (F != nullptr) std::fclose(F);
  }
};

int Write(const char* In, const char* Out) {
  std::ifstream Source(In, std::ios::binary);
  const std::vector<uint8_t> Bmp((std::istreambuf_iterator<char>(Source)), std::istreambuf_iterator<char>());
  if (Bmp.size() < 54 || Bmp[0] != 'B' || Bmp[1] != 'M') return Fail("not a BMP file");
  const uint32_t Offset = Read32(&Bmp[10]);
  const int32_t Width = static_cast<int32_t>(Read32(&Bmp[18])), Height = static_cast<int32_t>(Read32(&Bmp[22]));
  const unsigned Bits = Bmp[28] | Bmp[29] << 8;
  if ((Bits != 24 && Bits != 32) || Width <= 0 || Height <= 0)
    return Fail("only bottom-up 24-bit and 32-bit BMP files");
  const size_t Channels = Bits / 8;
  const size_t Stride = (Channels * static_cast<size_t>(Width) + 3) & ~size_t{3};
  if (Offset + Stride * static_cast<size_t>(Height) > Bmp.size()) return Fail("the BMP file is short");
  TFile Target{std::fopen(Out, "wb")};
  if (Target.F == nullptr) return Fail(std::string("cannot create ") + Out);
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  std::vector<uint8_t> Row(Channels * static_cast<size_t>(Width));
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    return Fail("libpng could not write the file");
  }
  png_init_io(Png, Target.F);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
               Channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    const uint8_t* P = &Bmp[Offset + Stride * static_cast<size_t>(Y)];
    for (uint8_t* Q = Row.data(); Q != Row.data() + Row.size(); Q += Channels, P += Channels) {
      Q[0] = P[2], Q[1] = P[1], Q[2] = P[0];
      if (Channels == 4) Q[3] = P[3];
    }
    png_write_row(Png, Row.data());
  }
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  return 0;
}

int Read(const char* Path, bool Whole) {
  TFile Source{std::fopen(Path, "rb")};
  if (Source.F == nullptr) return Fail(std::string("cannot open ") + Path);
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  std::vector<uint8_t> Pixels;
  std::vector<png_bytep> Rows;
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return Fail("libpng could not read the file");
  }
  png_init_io(Png, Source.F);
  png_read_info(Png, Info);
  const size_t Stride = png_get_rowbytes(Png, Info);
  const png_uint_32 Height = png_get_image_height(Png, Info);
  const int Passes = png_set_interlace_handling(Png);
  uint64_t Sum = 0;
  if (Whole) {
    Pixels.resize(Stride * Height);
    Rows.resize(Height);
    for (png_uint_32 Y = 0; Y < Height; ++Y) Rows[Y] = Pixels.data() + Stride * Y;
    png_read_image(Png, Rows.data());
    for (const png_bytep Row : Rows) Sum += Row[0] + Row[Stride - 1];
  } else {
    if (Passes != 1) {
      png_destroy_read_struct(&Png, &Info, nullptr);
      return Fail("an interlaced file cannot be read a row at a time");
    }
    Pixels.resize(Stride);
    for (png_uint_32 Y = 0; Y < Height; ++Y) {
      png_read_row(Png, Pixels.data(), nullptr);
      Sum += Pixels[0] + Pixels[Stride - 1];
    }
  }
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  std::printf("%llu\n", static_cast<unsigned long long>(Sum));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Mode = argc > 1 ? argv[1] : "";
  if (Mode == "write" && argc == 4) return Write(argv[2], argv[3]);
  if ((Mode == "whole" || Mode == "rows") && argc == 3) return Read(argv[2], Mode == "whole");
  return Fail("usage: png_peer write IN.bmp OUT.png | whole FILE.png | rows FILE.png");
}
