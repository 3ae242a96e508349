// Loads a BMP file and writes it as OUT.jpg, OUT.gif and OUT.png through the
// installed henkan libraries.
//   consumer IN.bmp OUT
#include <cstdio>
#include <string>

#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>
#include <henkan/raster/Graphics.h>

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
  } catch (const henkan::Exception& E) {
    std::fprintf(stderr, "consumer: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
