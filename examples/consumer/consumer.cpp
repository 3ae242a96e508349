// Loads a BMP file, writes it as OUT.jpg, OUT.gif and OUT.png through the
// installed henkan libraries, then opens the four files by name through
// the picture registry, which knows every format without a start-up call.
//   consumer IN.bmp OUT
#include <cstdio>
#include <string>

#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>
#include <henkan/raster/Graphics.h>

namespace {

// Opens Path by its extension; the image class and size it comes with
// must be those expected.
bool OpensAs(const std::string& Path, const char* ClassName, const henkan::TBitmap& Expected) {
  henkan::TPicture Picture;
  Picture.LoadFromFile(Path);
  const henkan::TGraphic* Graphic = Picture.Graphic();
  if (Graphic->ClassName() == ClassName && Graphic->Width() == Expected.Width() &&
      Graphic->Height() == Expected.Height())
    return true;
  std::fprintf(stderr, "consumer: %s opens as a %d x %d %s, not a %d x %d %s\n", Path.c_str(), Graphic->Width(),
               Graphic->Height(), Graphic->ClassName().c_str(), Expected.Width(), Expected.Height(), ClassName);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer IN.bmp OUT\n");
    return 2;
  }
  const std::string Out = argv[2];
  try {
    henkan::TBitmap Bitmap;
    Bitmap.LoadFromFile(argv[1]);

    henkan::TJPEGImage Jpeg;
    Jpeg.Assign(&Bitmap);
    Jpeg.SetCompressionQuality(90);
    Jpeg.SaveToFile(Out + ".jpg");

    henkan::TGIFImage Gif;
    Gif.Assign(&Bitmap);
    Gif.OptimizeColorMap();
    Gif.SaveToFile(Out + ".gif");

    henkan::TPngImage Png;
    Png.Assign(&Bitmap);
    Png.SaveToFile(Out + ".png");

    const bool Opened = OpensAs(argv[1], "TBitmap", Bitmap) && OpensAs(Out + ".jpg", "TJPEGImage", Bitmap) &&
                        OpensAs(Out + ".gif", "TGIFImage", Bitmap) && OpensAs(Out + ".png", "TPngImage", Bitmap);
    if (!Opened) return 1;
  } catch (const henkan::Exception& E) {
    std::fprintf(stderr, "consumer: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
