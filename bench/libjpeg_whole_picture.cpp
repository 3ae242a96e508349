// The job henkan-convert --info does for a JPEG file, done by libjpeg alone
// in a program as small as djpeg: the file read into memory, decoded with
// the library's defaults (djpeg's: the slow integer DCT, fancy upsampling)
// into one whole picture of 4-byte aligned rows, as a bitmap holds it, and
// one line printed with its size. decode_bench runs it beside
// henkan-convert as the like-for-like baseline; djpeg itself streams its
// rows out and never holds the picture.
//
//   libjpeg_whole_picture FILE.jpg
//
// Only C calls, so that the program links nothing beyond libjpeg and the C
// library and starts as fast as djpeg does.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// The whole file in one block of the heap; none when it cannot be read.
unsigned char* ReadWhole(const char* Path, size_t* Size) {
  std::FILE* In = std::fopen(Path, "rb");
  if (In == nullptr) return nullptr;
  unsigned char* Data = nullptr;
  if (std::fseek(In, 0, SEEK_END) == 0) {
    const long End = std::ftell(In);
    if (End > 0 && std::fseek(In, 0, SEEK_SET) == 0) {
      Data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(End)));
      *Size = static_cast<size_t>(End);
      if (Data != nullptr && std::fread(Data, 1, *Size, In) != *Size) {
        std::free(Data);
        Data = nullptr;
      }
    }
  }
  std::fclose(In);
  return Data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: libjpeg_whole_picture FILE.jpg\n", stderr);
    return 2;
  }
  size_t Size = 0;
  unsigned char* File = ReadWhole(argv[1], &Size);
  if (File == nullptr) {
    std::fprintf(stderr, "libjpeg_whole_picture: cannot read %s\n", argv[1]);
    return 1;
  }
  // libjpeg's standard error manager ends the program on a fatal error.
  jpeg_decompress_struct Info;
  jpeg_error_mgr Error;
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, File, static_cast<unsigned long>(Size));
  jpeg_read_header(&Info, TRUE);
  jpeg_start_decompress(&Info);
  const size_t Stride = (size_t{Info.output_width} * Info.output_components + 3) & ~size_t{3};
  auto* Picture = static_cast<unsigned char*>(std::malloc(Stride * Info.output_height));
  if (Picture == nullptr) return 1;
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Picture + Stride * Info.output_scanline;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  std::printf("%s\t%u\t%u\n", argv[1], Info.output_width, Info.output_height);
  jpeg_destroy_decompress(&Info);
  std::free(Picture);
  std::free(File);
  return 0;
}
