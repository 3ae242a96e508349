// Decodes files through libjpeg, giflib and libpng and checks their size:
//   install_decode_check WIDTH HEIGHT FILE.jpg|.gif|.png...
// Prints one line per file and exits with 1 when any is undecodable or of
// another size.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <henkan/readback/readback.h>

namespace {

using henkan::readback::TFormat;

std::optional<TFormat> FormatOfExtension(const std::string& Path) {
  const std::string Extension = Path.size() > 4 ? Path.substr(Path.size() - 4) : "";
  if (Extension == ".jpg") return TFormat::Jpeg;
  if (Extension == ".gif") return TFormat::Gif;
  if (Extension == ".png") return TFormat::Png;
  return std::nullopt;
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
    long DecodedWidth = -1, DecodedHeight = -1;
    bool Decoded = false;
    if (const std::optional<TFormat> Format = FormatOfExtension(argv[I])) {
      const henkan::readback::TPicture Picture = henkan::readback::DecodeFile(*Format, argv[I]);
      Decoded = Picture.Decoded();
      if (Decoded) DecodedWidth = Picture.Width, DecodedHeight = Picture.Height;
    }
    const bool Right = Decoded && DecodedWidth == Width && DecodedHeight == Height;
    std::printf("%s: %s %ldx%ld\n", argv[I], Right ? "ok" : (Decoded ? "wrong size" : "undecodable"), DecodedWidth,
                DecodedHeight);
    Ok = Ok && Right;
  }
  return Ok ? 0 : 1;
}
