// The JPEG floor of bench/compare: libjpeg alone compressing the rows
// henkan-convert hands it (blue, green, red; a 32-bit file premultiplied
// by its alpha as henkan-convert loads it, its fourth byte stepped over)
// memory to memory, with the writer's settings: quality 75, baseline,
// floating-point DCT. Reading the file and premultiplying are left out of
// the time, so the figure is what no writer through this library can beat.
// Given OUT, the bytes are then saved as henkan-convert saves a file (a
// temporary file beside OUT, written, synced, renamed over OUT) and that is
// timed too: ours reports its encode milliseconds with its save in them.
//
//   jpeg_floor FILE.bmp [OUT.jpg] [--no-premultiply]
//     prints "<bytes> <ms>" (OUT: the milliseconds include the save)
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

uint32_t Le32(const std::vector<uint8_t>& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

int Fail(const char* Why) {
  std::fprintf(stderr, "jpeg_floor: %s\n", Why);
  return 1;
}

// The bytes under Target whole: a temporary file beside it, synced before
// it takes the name.
bool SaveDurably(const std::string& Target, const unsigned char* Bytes, unsigned long Size) {
  const std::string Temporary = Target + ".floor.tmp";
  const int Handle = ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Handle < 0) return false;
  const bool Written = ::write(Handle, Bytes, Size) == static_cast<ssize_t>(Size) && ::fsync(Handle) == 0;
  ::close(Handle);
  return Written && ::rename(Temporary.c_str(), Target.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: jpeg_floor FILE.bmp [OUT.jpg] [--no-premultiply]");
  bool Premultiply = true;
  std::string Output;
  for (int I = 2; I < argc; ++I) {
    if (std::strcmp(argv[I], "--no-premultiply") == 0) Premultiply = false;
    else Output = argv[I];
  }
  std::ifstream In(argv[1], std::ios::binary);
  std::vector<uint8_t> File{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  if (File.size() < 54 || File[0] != 'B' || File[1] != 'M') return Fail("not a BMP file");
  const uint32_t Offset = Le32(File, 10);
  const int32_t Width = static_cast<int32_t>(Le32(File, 18));
  const int32_t SignedHeight = static_cast<int32_t>(Le32(File, 22));
  const int Bits = File[28] | File[29] << 8;
  const uint32_t Compression = Le32(File, 30);
  if ((Bits != 24 && Bits != 32) || Compression != 0 || Width <= 0)
    return Fail("only uncompressed 24-bit and 32-bit BMP files");
  const int32_t Height = SignedHeight < 0 ? -SignedHeight : SignedHeight;
  const size_t Step = size_t(Bits / 8), Stride = (size_t(Width) * Step + 3) & ~size_t{3};
  if (File.size() < Offset + Stride * size_t(Height)) return Fail("the file is cut short");
  uint8_t* Pixels = File.data() + Offset;
  if (Step == 4 && Premultiply) {
    for (size_t I = 0; I < Stride * size_t(Height); I += 4)
      for (int C = 0; C < 3; ++C) Pixels[I + C] = uint8_t((Pixels[I + C] * Pixels[I + 3] + 127) / 255);
  }
  std::vector<JSAMPROW> Rows(static_cast<size_t>(Height));
  for (int32_t Y = 0; Y < Height; ++Y)
    Rows[size_t(Y)] = Pixels + size_t(SignedHeight < 0 ? Y : Height - 1 - Y) * Stride;

  const auto Start = std::chrono::steady_clock::now();
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Bytes = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Bytes, &Size);
  Info.image_width = JDIMENSION(Width);
  Info.image_height = JDIMENSION(Height);
  Info.input_components = int(Step);
  Info.in_color_space = Step == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&Info);
  Info.dct_method = JDCT_FLOAT;
  jpeg_set_quality(&Info, 75, TRUE);
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height)
    jpeg_write_scanlines(&Info, Rows.data() + Info.next_scanline, Info.image_height - Info.next_scanline);
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  if (!Output.empty() && !SaveDurably(Output, Bytes, Size)) return Fail("cannot save the output");
  const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  std::printf("%lu %.1f\n", Size, Ms);
  std::free(Bytes);
  return 0;
}
