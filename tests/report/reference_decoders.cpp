/*
 * Decodes JPEG, PNG and GIF files with the reference libraries into one form, red, green, blue
 * from the top row down, and measures such a picture against a bitmap. Each decoder returns a
 * picture whose Ok stays false until the last step has succeeded, so callers must look at Ok
 * before the pixels. PsnrAgainst and the two writers walk the bitmap's rows by StepOf and swap its
 * blue, green, red order on the way. The writers produce files with filters or row orders for the
 * readers to cope with.
 */
#include "tests/report/reference_decoders.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace henkan::test {
namespace {

// Closes the file on each way out of the function that holds it. F is null when opening failed,
// which the readers test first. It must not be copied, since both copies would close the same
// handle.
struct TFile {
  explicit TFile(const std::string& Path, const char* Mode) : F(std::fopen(Path.c_str(), Mode)) {}
  ~TFile() {
    if (F) std::fclose(F);
  }
  std::FILE* F;
};

// Pixels of the bitmap as blue, green, red (, alpha).
int StepOf(TBitmap& Bitmap) {
  // The distance in bytes from one pixel to the next; the fourth byte is skipped by the callers.
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) return 4;
  if (Bitmap.PixelFormat() == TPixelFormat::pf24bit) return 3;
  throw std::logic_error("the reference readers compare 24-bit and 32-bit bitmaps only");
}

}  // namespace

TDecodedPicture DecodeWithLibjpeg(const std::string& Path) {
  TDecodedPicture Picture;
  TFile In(Path, "rb");
  if (!In.F) return Picture;
  jpeg_decompress_struct Info;
  jpeg_error_mgr Error;
  // The error handler has to be in place before jpeg_create_decompress, which may already report
  // through it.
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  jpeg_stdio_src(&Info, In.F);
  jpeg_read_header(&Info, TRUE);
  // Must stand between the header, which sets a default here, and the start, which fixes the
  // conversion. It makes the output three bytes a pixel, as Rgb is sized.
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  Picture.Width = static_cast<int32_t>(Info.output_width);
  Picture.Height = static_cast<int32_t>(Info.output_height);
  Picture.Rgb.resize(size_t(Picture.Width) * size_t(Picture.Height) * 3);
  while (Info.output_scanline < Info.output_height) {
    // Decodes straight into Rgb. libjpeg advances output_scanline itself: at width 10, scanline 2
    // starts at byte 60.
    JSAMPROW Row = &Picture.Rgb[size_t(Info.output_scanline) * size_t(Picture.Width) * 3];
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  Picture.Ok = true;
  return Picture;
}

TDecodedPicture DecodeWithLibpng(const std::string& Path) {
  TDecodedPicture Picture;
  TFile In(Path, "rb");
  if (!In.F) return Picture;
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  // libpng reports an error by jumping back to this point. In was built before it, so the file is
  // still closed by the return.
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    Picture.Ok = false;
    return Picture;
  }
  png_init_io(Png, In.F);
  png_read_info(Png, Info);
  Picture.Width = static_cast<int32_t>(png_get_image_width(Png, Info));
  Picture.Height = static_cast<int32_t>(png_get_image_height(Png, Info));
  const int ColorType = png_get_color_type(Png, Info);
  png_bytep Alpha = nullptr;
  int AlphaCount = 0;
  png_color_16p Colour = nullptr;
  // Packs the key with red lowest: 200, 100, 50 becomes 0x003264C8. Keys of other colour types are
  // not recorded.
  if (png_get_tRNS(Png, Info, &Alpha, &AlphaCount, &Colour) != 0 && ColorType == PNG_COLOR_TYPE_RGB)
    Picture.Transparent = uint32_t(Colour->red) | uint32_t(Colour->green) << 8 | uint32_t(Colour->blue) << 16;
  if (ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(Png);
  // Rows lie three bytes a pixel apart in Rgb, so a stored alpha channel has to be dropped.
  if (ColorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(Png);
  // Has to follow the transformations and precede the reading, so that libpng works out the row
  // layout with them included.
  png_read_update_info(Png, Info);
  Picture.Rgb.resize(size_t(Picture.Width) * size_t(Picture.Height) * 3);
  // png_read_image takes a pointer for each row, because an interlaced file visits rows more than
  // once.
  std::vector<png_bytep> Rows(size_t(Picture.Height));
  for (size_t Y = 0; Y < Rows.size(); ++Y) Rows[Y] = &Picture.Rgb[Y * size_t(Picture.Width) * 3];
  png_read_image(Png, Rows.data());
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  Picture.Ok = true;
  return Picture;
}

TDecodedPicture DecodeWithGiflib(const std::string& Path) {
  TDecodedPicture Picture;
  int Error = 0;
  GifFileType* Gif = DGifOpenFileName(Path.c_str(), &Error);
  if (Gif == nullptr) return Picture;
  if (DGifSlurp(Gif) == GIF_OK && Gif->ImageCount > 0) {
    const SavedImage& Image = Gif->SavedImages[0];
    // A frame's own table takes the place of the global one.
    const ColorMapObject* Map = Image.ImageDesc.ColorMap ? Image.ImageDesc.ColorMap : Gif->SColorMap;
    Picture.Width = Gif->SWidth;
    Picture.Height = Gif->SHeight;
    Picture.TableEntries = Map ? Map->ColorCount : 0;
    GraphicsControlBlock Control;
    // giflib gives -1 when the control block names no transparent colour.
    if (DGifSavedExtensionToGCB(Gif, 0, &Control) == GIF_OK && Control.TransparentColor >= 0) {
      const GifColorType C = Map->Colors[Control.TransparentColor];
      Picture.TransparentIndex = Control.TransparentColor;
      Picture.Transparent = uint32_t(C.Red) | uint32_t(C.Green) << 8 | uint32_t(C.Blue) << 16;
    }
    const size_t Count = size_t(Image.ImageDesc.Width) * size_t(Image.ImageDesc.Height);
    for (size_t I = 0; I < Count && Map; ++I) {
      const GifColorType C = Map->Colors[Image.RasterBits[I]];
      Picture.Rgb.insert(Picture.Rgb.end(), {C.Red, C.Green, C.Blue});
    }
    // Rgb holds the frame's pixels and not the screen's, so a frame of another size would not fit
    // Width and Height and does not count as read.
    Picture.Ok = Map != nullptr && Image.ImageDesc.Width == Gif->SWidth && Image.ImageDesc.Height == Gif->SHeight;
  }
  // Frees the tables and the raster too, so whatever is needed was copied out before.
  DGifCloseFile(Gif, &Error);
  return Picture;
}

// Packs each pixel into one number and lets the set drop repeats; an empty picture gives 0.
int CountColours(const TDecodedPicture& Picture) {
  std::set<uint32_t> Colours;
  for (size_t I = 0; I + 2 < Picture.Rgb.size(); I += 3)
    Colours.insert(uint32_t(Picture.Rgb[I]) << 16 | uint32_t(Picture.Rgb[I + 1]) << 8 | Picture.Rgb[I + 2]);
  return static_cast<int>(Colours.size());
}

// The picture must be at least as large as the bitmap, whose size alone drives the loops and the
// row offset.
double PsnrAgainst(TBitmap& Bitmap, const TDecodedPicture& Picture) {
  const int Step = StepOf(Bitmap);
  double Sum = 0;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Bgr = Bitmap.RowAddress(Y);
    const uint8_t* Rgb = &Picture.Rgb[size_t(Y) * size_t(Bitmap.Width()) * 3];
    for (int32_t X = 0; X < Bitmap.Width(); ++X, Bgr += Step, Rgb += 3)
      for (int C = 0; C < 3; ++C) Sum += std::pow(double(Rgb[C]) - double(Bgr[2 - C]), 2);
  }
  // Equal pictures would otherwise divide by zero.
  if (Sum == 0) return INFINITY;
  // The mean runs over three samples a pixel. One sample off by 10 in a 10 by 10 picture gives 100
  // / 300, about 52.9 dB.
  return 10 * std::log10(255.0 * 255.0 / (Sum / (3.0 * Bitmap.Width() * Bitmap.Height())));
}

void WritePngAllFilters(const std::string& Path, TBitmap& Bitmap) {
  const int Step = StepOf(Bitmap);
  TFile Out(Path, "wb");
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    throw std::runtime_error("libpng failed to write " + Path);
  }
  png_init_io(Png, Out.F);
  png_set_IHDR(Png, Info, png_uint_32(Bitmap.Width()), png_uint_32(Bitmap.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Offers libpng all filters to choose from for each row; it has to be set before the first row
  // is written.
  png_set_filter(Png, 0, PNG_ALL_FILTERS);
  png_write_info(Png, Info);
  std::vector<uint8_t> Row(size_t(Bitmap.Width()) * 3);
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Bgr = Bitmap.RowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      for (int C = 0; C < 3; ++C) Row[size_t(X) * 3 + size_t(C)] = Bgr[X * Step + 2 - C];
    png_write_row(Png, Row.data());
  }
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
}

void WriteInterlacedGif(const std::string& Path, TBitmap& Bitmap) {
  const int Step = StepOf(Bitmap);
  std::map<uint32_t, int> Index;
  std::vector<GifColorType> Colours;
  std::vector<std::vector<GifPixelType>> Rows(size_t(Bitmap.Height()));
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Bgr = Bitmap.RowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X, Bgr += Step) {
      const uint32_t Key = uint32_t(Bgr[2]) << 16 | uint32_t(Bgr[1]) << 8 | Bgr[0];
      // emplace leaves a known colour's index alone; the size is the next free index and counts
      // only when the colour is new.
      auto [At, New] = Index.emplace(Key, static_cast<int>(Colours.size()));
      if (New) Colours.push_back({Bgr[2], Bgr[1], Bgr[0]});
      Rows[size_t(Y)].push_back(static_cast<GifPixelType>(At->second));
    }
  }
  // Checked before the file is opened, so too many colours leave no file. It also keeps the
  // narrowed indices above from being used. The table is then filled up because giflib takes
  // power-of-two sizes.
  if (Colours.size() > 256) throw std::logic_error("more than 256 colours");
  while (Colours.size() < 256) Colours.push_back({0, 0, 0});
  int Error = 0;
  GifFileType* Gif = EGifOpenFileName(Path.c_str(), false, &Error);
  ColorMapObject* Map = GifMakeMapObject(256, Colours.data());
  EGifPutScreenDesc(Gif, Bitmap.Width(), Bitmap.Height(), 8, 0, Map);
  // The flag only marks the frame as interlaced. giflib writes lines in the order given, so the
  // passes below have to do the ordering.
  EGifPutImageDesc(Gif, 0, 0, Bitmap.Width(), Bitmap.Height(), true, nullptr);
  // First row and step of the four passes. For 10 rows the order is 0, 8, then 4, then 2, 6, then
  // 1, 3, 5, 7, 9.
  constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int Pass = 0; Pass < 4; ++Pass)
    for (int32_t Y = kStart[Pass]; Y < Bitmap.Height(); Y += kStep[Pass])
      EGifPutLine(Gif, Rows[size_t(Y)].data(), Bitmap.Width());
  EGifCloseFile(Gif, &Error);
  // giflib keeps its own copy for the file, so this one is still ours to free.
  GifFreeMapObject(Map);
}

}  // namespace henkan::test
