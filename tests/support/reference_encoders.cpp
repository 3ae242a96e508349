/*
 * Drives libpng, giflib and libjpeg to encode raw samples into byte vectors held in memory. libpng
 * and giflib push their output through callbacks that append to a vector, while libjpeg fills a
 * buffer of its own that is copied at the end. Failures surface differently: the PNG path returns
 * an empty vector, the GIF path throws when a file cannot be started or a colour table is refused,
 * and a fatal libjpeg error ends the process. The JPEG entry points share one compression routine
 * and differ in the settings they pass or adjust.
 */
#include "reference_encoders.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <gif_lib.h>
// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>

namespace henkan::test {

// ---------------------------------------------------------------------------
// PNG

namespace {

void WriteToVector(png_structp Png, png_bytep Data, png_size_t Count) {
  auto* Out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  Out->insert(Out->end(), Data, Data + Count);
}

// A vector has nothing to flush. Passing null instead could make libpng use its default, which
// treats the I/O pointer as a FILE.
void FlushNothing(png_structp) {}

// Enters libpng: every object with a destructor lives in the caller.
bool EncodeInto(std::vector<uint8_t>& Out, uint32_t Width, uint32_t Height, int BitDepth, int ColorType, bool Adam7,
                std::vector<png_bytep>& RowPointers, const std::vector<png_color>& Colours,
                const std::vector<uint8_t>& Trns) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (Png == nullptr) return false;
  png_infop Info = png_create_info_struct(Png);
  // setjmp returns 0 on the first pass. A later libpng error jumps back here with a nonzero value,
  // and this branch frees both structs. Out may hold partial data by then, which the caller
  // discards.
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  png_set_write_fn(Png, &Out, WriteToVector, FlushNothing);
  png_set_IHDR(Png, Info, Width, Height, BitDepth, ColorType, Adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!Colours.empty()) png_set_PLTE(Png, Info, Colours.data(), static_cast<int>(Colours.size()));
  png_color_16 Key{};
  if (!Trns.empty()) {
    // A palette image stores one alpha byte per entry. Grey and RGB images store a single
    // transparent colour as big-endian 16-bit samples, so Trns needs 2 bytes for grey and 6 for
    // RGB: 1, 2 reads as 258.
    if (ColorType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(Png, Info, Trns.data(), static_cast<int>(Trns.size()), nullptr);
    } else {
      Key.gray = Key.red = static_cast<png_uint_16>((Trns[0] << 8) | Trns[1]);
      if (Trns.size() >= 6) {
        Key.green = static_cast<png_uint_16>((Trns[2] << 8) | Trns[3]);
        Key.blue = static_cast<png_uint_16>((Trns[4] << 8) | Trns[5]);
      }
      png_set_tRNS(Png, Info, nullptr, 0, &Key);
    }
  }
  // By default libpng leaves palette images and those below 8 bits unfiltered; this makes it
  // consider the filters for them too.
  png_set_filter(Png, 0, PNG_ALL_FILTERS);
  png_write_info(Png, Info);
  // Runs the Adam7 passes itself when interlacing is on, so RowPointers holds Height full-width
  // rows in either case.
  png_write_image(Png, RowPointers.data());
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeWithLibpng(uint32_t Width, uint32_t Height, int BitDepth, int ColorType, bool Adam7,
                                      const std::vector<std::vector<uint8_t>>& Rows, const std::vector<uint8_t>& Palette,
                                      const std::vector<uint8_t>& Trns) {
  std::vector<uint8_t> Out;
  std::vector<png_bytep> RowPointers;
  // The pointers borrow the caller's rows, which must stay alive and unresized until encoding
  // ends. The cast is there because libpng's row type is not const.
  for (const auto& Row : Rows) RowPointers.push_back(const_cast<png_bytep>(Row.data()));
  std::vector<png_color> Colours;
  for (size_t I = 0; I + 2 < Palette.size(); I += 3) Colours.push_back({Palette[I], Palette[I + 1], Palette[I + 2]});
  if (!EncodeInto(Out, Width, Height, BitDepth, ColorType, Adam7, RowPointers, Colours, Trns)) return {};
  return Out;
}

// ---------------------------------------------------------------------------
// GIF

namespace {

int AppendToVector(GifFileType* File, const GifByteType* Data, int Count) {
  auto* Out = static_cast<std::vector<uint8_t>*>(File->UserData);
  Out->insert(Out->end(), Data, Data + Count);
  // giflib takes a count other than the one requested as a failed write.
  return Count;
}

// Owns a giflib colour map for the length of a scope. Empty input leaves Map null, which giflib
// reads as no table. Copying is disabled because two owners would free the same map.
struct TColourMap {
  explicit TColourMap(const std::vector<uint8_t>& Rgb) {
    if (Rgb.empty()) return;
    std::vector<GifColorType> Colours;
    for (size_t I = 0; I + 2 < Rgb.size(); I += 3) Colours.push_back({Rgb[I], Rgb[I + 1], Rgb[I + 2]});
    Map = GifMakeMapObject(static_cast<int>(Colours.size()), Colours.data());
    if (Map == nullptr) throw std::logic_error("a GIF table holds a power of 2 entries");
  }
  ~TColourMap() { GifFreeMapObject(Map); }
  TColourMap(const TColourMap&) = delete;
  TColourMap& operator=(const TColourMap&) = delete;
  ColorMapObject* Map = nullptr;
};

// Describes the next image written, so it must come before that image's descriptor. Without an
// Index, NO_TRANSPARENT_COLOR leaves the transparency flag unset.
void PutControl(GifFileType* Gif, std::optional<int> Index, int Delay) {
  GraphicsControlBlock Control{};
  Control.DisposalMode = DISPOSAL_UNSPECIFIED;
  Control.TransparentColor = Index ? *Index : NO_TRANSPARENT_COLOR;
  Control.DelayTime = Delay;
  GifByteType Bytes[4];
  const size_t Length = EGifGCBToExtension(&Control, Bytes);
  EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(Length), Bytes);
}

// giflib's line writer takes the rows in the order they are stored:
// interlaced rows in four passes.
void PutFrame(GifFileType* Gif, const TGifFrameSpec& Frame) {
  if (Frame.TransparentIndex || Frame.Delay != 0) PutControl(Gif, Frame.TransparentIndex, Frame.Delay);
  const TColourMap Local(Frame.LocalColours);
  EGifPutImageDesc(Gif, Frame.Left, Frame.Top, Frame.Width, Frame.Height, Frame.Interlace, Local.Map);
  std::vector<int> Order;
  constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  // Interlaced, a height of 5 gives the order 0, 4, 2, 1, 3. Otherwise one pass visits the rows
  // from top to bottom.
  for (int Pass = 0; Pass < (Frame.Interlace ? 4 : 1); ++Pass)
    for (int Y = Frame.Interlace ? kStart[Pass] : 0; Y < Frame.Height; Y += Frame.Interlace ? kStep[Pass] : 1)
      Order.push_back(Y);
  for (int Y : Order) {
    // EGifPutLine takes a mutable line, so it gets a copy and the frame stays untouched. Indices
    // must hold Width × Height entries, or these iterators run past its end.
    std::vector<GifPixelType> Row(Frame.Indices.begin() + std::ptrdiff_t(Y) * Frame.Width,
                                  Frame.Indices.begin() + std::ptrdiff_t(Y + 1) * Frame.Width);
    EGifPutLine(Gif, Row.data(), Frame.Width);
  }
}

}  // namespace

std::vector<uint8_t> EncodeWithGiflib(int ScreenWidth, int ScreenHeight, const std::vector<uint8_t>& GlobalColours,
                                      const std::vector<TGifFrameSpec>& Frames, std::optional<int> Loops) {
  std::vector<uint8_t> Out;
  int Error = 0;
  GifFileType* Gif = EGifOpen(&Out, AppendToVector, &Error);
  if (Gif == nullptr) throw std::runtime_error("giflib cannot start a file");
  // Selects GIF89a, the version that defines extension blocks. It must precede the screen
  // descriptor, since that call writes the signature.
  EGifSetGifVersion(Gif, true);
  const TColourMap Global(GlobalColours);
  EGifPutScreenDesc(Gif, ScreenWidth, ScreenHeight, 8, 0, Global.Map);
  if (Loops) {
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    // Sub-block number 1, then the loop count low byte first: 300 gives 1, 44, 1. Two bytes limit
    // the count to 65535.
    const GifByteType Count[] = {1, static_cast<GifByteType>(*Loops & 0xFF), static_cast<GifByteType>(*Loops >> 8)};
    EGifPutExtensionLeader(Gif, APPLICATION_EXT_FUNC_CODE);
    // The length 11 leaves out the string's terminating zero.
    EGifPutExtensionBlock(Gif, 11, kNetscape);
    EGifPutExtensionBlock(Gif, 3, Count);
    EGifPutExtensionTrailer(Gif);
  }
  for (const TGifFrameSpec& Frame : Frames) PutFrame(Gif, Frame);
  // Writes the trailer and releases Gif, so Out is complete only after this call.
  EGifCloseFile(Gif, &Error);
  return Out;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

// One libjpeg compression of Samples (Components a pixel, in colour space
// In); Tune changes the settings after the defaults.
std::vector<uint8_t> CompressWithLibjpeg(int Width, int Height, int Components, J_COLOR_SPACE In,
                                         const std::vector<uint8_t>& Samples, int Quality,
                                         const std::function<void(jpeg_compress_struct&)>& Tune) {
  // libjpeg's standard error manager ends the process on a fatal error:
  // fine for a fixture the test describes itself.
  jpeg_compress_struct Info;
  jpeg_error_mgr Error;
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it.
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = static_cast<JDIMENSION>(Width);
  Info.image_height = static_cast<JDIMENSION>(Height);
  Info.input_components = Components;
  Info.in_color_space = In;
  // The defaults depend on in_color_space, so that is set first. Tune comes after the defaults and
  // the quality, which would otherwise overwrite its changes.
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, Quality, TRUE);
  if (Tune) Tune(Info);
  jpeg_start_compress(&Info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which also locates the row in Samples. Samples
  // must hold Width × Height × Components bytes.
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(&Samples[size_t(Info.next_scanline) * size_t(Width) * size_t(Components)]);
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  // Buffer and Size are final only after jpeg_finish_compress. libjpeg allocates the buffer but
  // leaves freeing it to the caller, hence the copy and the free.
  std::vector<uint8_t> Out(Buffer, Buffer + Size);
  std::free(Buffer);
  return Out;
}

}  // namespace

std::vector<uint8_t> EncodeWithLibjpeg(int Width, int Height, int Components, const std::vector<uint8_t>& Samples,
                                       int Quality) {
  return CompressWithLibjpeg(Width, Height, Components, Components == 1 ? JCS_GRAYSCALE : JCS_RGB, Samples, Quality,
                             {});
}

std::vector<uint8_t> EncodeInkWithLibjpeg(int Width, int Height, const std::vector<uint8_t>& Samples, bool Ycck,
                                          bool AdobeMarker) {
  return CompressWithLibjpeg(Width, Height, 4, JCS_CMYK, Samples, 95, [&](jpeg_compress_struct& Info) {
    jpeg_set_colorspace(&Info, Ycck ? JCS_YCCK : JCS_CMYK);
    // jpeg_set_colorspace turns the Adobe marker on for both CMYK and YCCK, so this choice has to
    // follow it.
    Info.write_Adobe_marker = AdobeMarker ? TRUE : FALSE;
  });
}

std::vector<uint8_t> EncodeScansWithLibjpeg(int Width, int Height, const std::vector<uint8_t>& Samples, int Scans) {
  // 3 components with 63 AC coefficients each make 189 bands. With the DC scan that gives a
  // minimum of 190 scans, and 10 refinements a band raise it to 1 + 189 × 11 = 2080.
  constexpr int kBands = 3 * 63, kMostRefinements = 10;
  if (Scans < 1 + kBands || Scans > 1 + kBands * (1 + kMostRefinements)) std::abort();
  std::vector<jpeg_scan_info> Script;
  Script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  const int Extra = Scans - 1 - kBands;
  for (int Band = 0; Band < kBands; ++Band) {
    const int Component = Band / 63, K = 1 + Band % 63;
    // Spreads the extra scans evenly, the first bands taking the remainder. For 500 scans Extra is
    // 310: every band gets 1 refinement and the first 121 get a second.
    const int Refinements = Extra / kBands + (Band < Extra % kBands ? 1 : 0);
    Script.push_back({1, {Component, 0, 0, 0}, K, K, 0, Refinements});
    // Each refinement adds one lower bit, down to bit 0. With 2 refinements the band's scans go
    // from bit 2 to 1 to 0.
    for (int Bit = Refinements; Bit > 0; --Bit) Script.push_back({1, {Component, 0, 0, 0}, K, K, Bit, Bit - 1});
  }
  return CompressWithLibjpeg(Width, Height, 3, JCS_RGB, Samples, 90, [&](jpeg_compress_struct& Info) {
    // libjpeg keeps only the pointer, so Script must outlive the compression; it does, as the call
    // returns before Script is destroyed.
    Info.scan_info = Script.data();
    Info.num_scans = static_cast<int>(Script.size());
  });
}

}  // namespace henkan::test
