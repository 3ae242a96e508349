// Decodes files through libjpeg, giflib and libpng and checks their size:
//   install_decode_check WIDTH HEIGHT FILE.jpg|.gif|.png...
// Prints one line per file and exits with 1 when any is undecodable or of
// another size.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace {

struct TSize {
  long Width = -1, Height = -1;
};

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

void JpegFail(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1); }

// Nothing here owns memory of its own (longjmp would leak it): the row
// comes from libjpeg's pool, which jpeg_destroy_decompress frees.
bool DecodeJpeg(std::FILE* File, TSize& Size) {
  jpeg_decompress_struct Info;
  TJpegError Error;
  Info.err = jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = JpegFail;
  if (setjmp(Error.Jump)) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  jpeg_create_decompress(&Info);
  jpeg_stdio_src(&Info, File);
  jpeg_read_header(&Info, TRUE);
  jpeg_start_decompress(&Info);
  const JDIMENSION RowBytes = Info.output_width * static_cast<JDIMENSION>(Info.output_components);
  JSAMPARRAY Row = (*Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE, RowBytes, 1);
  while (Info.output_scanline < Info.output_height) jpeg_read_scanlines(&Info, Row, 1);
  jpeg_finish_decompress(&Info);
  Size = {static_cast<long>(Info.output_width), static_cast<long>(Info.output_height)};
  jpeg_destroy_decompress(&Info);
  return true;
}

bool DecodeGif(const std::string& Path, TSize& Size) {
  int Error = 0;
  GifFileType* Gif = DGifOpenFileName(Path.c_str(), &Error);
  if (Gif == nullptr) return false;
  const bool Ok = DGifSlurp(Gif) == GIF_OK && Gif->ImageCount >= 1;
  if (Ok) Size = {Gif->SWidth, Gif->SHeight};
  DGifCloseFile(Gif, &Error);
  return Ok;
}

bool DecodePng(const std::string& Path, TSize& Size) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, Path.c_str())) return false;
  Image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> Pixels(PNG_IMAGE_SIZE(Image));
  if (!png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr)) return false;
  Size = {static_cast<long>(Image.width), static_cast<long>(Image.height)};
  return true;
}

bool Decode(const std::string& Path, TSize& Size) {
  const std::string Extension = Path.size() > 4 ? Path.substr(Path.size() - 4) : "";
  if (Extension == ".gif") return DecodeGif(Path, Size);
  if (Extension == ".png") return DecodePng(Path, Size);
  if (Extension != ".jpg") return false;
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr) return false;
  const bool Ok = DecodeJpeg(File, Size);
  std::fclose(File);
  return Ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: install_decode_check WIDTH HEIGHT FILE...\n");
    return 2;
  }
  const long Width = std::atol(argv[1]), Height = std::atol(argv[2]);
  bool Ok = true;
  for (int I = 3; I < argc; ++I) {
    TSize Size;
    const bool Decoded = Decode(argv[I], Size);
    const bool Right = Decoded && Size.Width == Width && Size.Height == Height;
    std::printf("%s: %s %ldx%ld\n", argv[I], Right ? "ok" : (Decoded ? "wrong size" : "undecodable"), Size.Width,
                Size.Height);
    Ok = Ok && Right;
  }
  return Ok ? 0 : 1;
}
