/*
 * Decodes JPEG, GIF and PNG bytes from memory with libjpeg, giflib and libpng, and returns the
 * pixels along with the errors and warnings met. Each decoder gives its library a pointer to a
 * small struct, through which the callbacks find the input position or the result to fill. Fatal
 * errors in libjpeg and libpng leave by longjmp to a setjmp in the decoder, which releases the
 * library's state and returns the result with Error set; giflib reports failure through return
 * values.
 */
#include "tests/hardening/decoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <gif_lib.h>
#include <png.h>

namespace henkan::test {

// ---------------------------------------------------------------------------
// JPEG

namespace {

// Manager must stay the first member: libjpeg hands the callbacks only a pointer to it, which they
// cast to the whole struct to reach Jump and Result.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  TDecoded* Result;
};

std::string JpegMessage(j_common_ptr Info) {
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  return Text;
}

// libjpeg requires that error_exit does not return, hence the jump into DecodeJpeg. The message is
// stored first, and its temporary string is gone by the end of that statement, before the jump.
[[noreturn]] void JpegFatal(j_common_ptr Info) {
  auto* Errors = reinterpret_cast<TJpegErrors*>(Info->err);
  Errors->Result->Error = JpegMessage(Info);
  std::longjmp(Errors->Jump, 1);
}

void JpegMessageHook(j_common_ptr Info, int Level) {
  // Level -1 is a warning (corrupt data the library works around); higher
  // levels are trace output.
  if (Level < 0) reinterpret_cast<TJpegErrors*>(Info->err)->Result->Warnings.push_back(JpegMessage(Info));
}

}  // namespace

TDecoded DecodeJpeg(const std::vector<uint8_t>& Bytes) {
  TDecoded Result;
  jpeg_decompress_struct Info;
  TJpegErrors Errors;
  // Installed before jpeg_create_decompress, which can already report errors through Info.err. The
  // two hooks are set afterwards because jpeg_std_error fills in the defaults they replace.
  Info.err = jpeg_std_error(&Errors.Manager);
  Errors.Manager.error_exit = JpegFatal;
  Errors.Manager.emit_message = JpegMessageHook;
  Errors.Result = &Result;
  if (setjmp(Errors.Jump) != 0) {
    jpeg_destroy_decompress(&Info);
    return Result;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&Info, TRUE);
  // Belongs between jpeg_read_header, which chooses a default, and jpeg_start_decompress, which
  // acts on the choice. The buffer below counts on three bytes a pixel, for grey files too.
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  Result.Width = static_cast<int>(Info.output_width);
  Result.Height = static_cast<int>(Info.output_height);
  Result.Rgb.resize(static_cast<size_t>(Result.Width) * Result.Height * 3);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the row: at
  // width 37, scanline 2 starts at byte 2 * 37 * 3 = 222.
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Result.Rgb.data() + static_cast<size_t>(Info.output_scanline) * Result.Width * 3;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return Result;
}

// ---------------------------------------------------------------------------
// GIF

namespace {

struct TGifSource {
  const std::vector<uint8_t>* Bytes;
  size_t Position = 0;
};

// Hands over at most what is left, so Position never passes the size and the subtraction cannot
// wrap. At the end of the input the count comes back short, which giflib takes as a read error.
int GifRead(GifFileType* File, GifByteType* Buffer, int Count) {
  auto* Source = static_cast<TGifSource*>(File->UserData);
  const size_t Taken = std::min(Source->Bytes->size() - Source->Position, static_cast<size_t>(Count));
  std::memcpy(Buffer, Source->Bytes->data() + Source->Position, Taken);
  Source->Position += Taken;
  return static_cast<int>(Taken);
}

}  // namespace

TDecodedGif DecodeGif(const std::vector<uint8_t>& Bytes) {
  TDecodedGif Result;
  TGifSource Source{&Bytes};
  int Error = 0;
  GifFileType* File = DGifOpen(&Source, GifRead, &Error);
  if (File == nullptr) {
    Result.Error = GifErrorString(Error);
    return Result;
  }
  if (DGifSlurp(File) != GIF_OK) {
    // The error code is fetched before DGifCloseFile, which frees File.
    Result.Error = GifErrorString(File->Error);
    DGifCloseFile(File, &Error);
    return Result;
  }
  Result.Width = File->SWidth;
  Result.Height = File->SHeight;
  Result.Frames = File->ImageCount;
  // Bytes after the trailer, which giflib does not read, would be a fault
  // of the writer too.
  if (Source.Position != Bytes.size()) Result.Warnings.push_back("bytes after the trailer");
  // Only the first frame is unpacked; Frames above still counts all of them.
  if (File->ImageCount > 0) {
    const SavedImage& Frame = File->SavedImages[0];
    // A frame's own colour table takes precedence over the screen's.
    const ColorMapObject* Map = Frame.ImageDesc.ColorMap != nullptr ? Frame.ImageDesc.ColorMap : File->SColorMap;
    if (Map != nullptr)
      for (int I = 0; I < Map->ColorCount; ++I)
        Result.Palette.insert(Result.Palette.end(), {Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue});
    const size_t Count = static_cast<size_t>(Frame.ImageDesc.Width) * Frame.ImageDesc.Height;
    Result.Indices.assign(Frame.RasterBits, Frame.RasterBits + Count);
    // The palette is flat, three bytes a colour: with 4 colours (12 bytes) index 3 ends at byte 11
    // and fits, while index 4 would end at 14. One warning is enough, so the loop stops at the
    // first.
    for (uint8_t Index : Result.Indices) {
      if (static_cast<size_t>(Index) * 3 + 2 >= Result.Palette.size()) {
        Result.Warnings.push_back("a pixel index beyond the colour table");
        break;
      }
    }
    for (int I = 0; I < Frame.ExtensionBlockCount; ++I) {
      GraphicsControlBlock Control;
      // giflib gives -1 as TransparentColor when the block's transparency flag is off. Should a
      // frame carry several such blocks, the last one decides.
      if (Frame.ExtensionBlocks[I].Function == GRAPHICS_EXT_FUNC_CODE &&
          DGifExtensionToGCB(Frame.ExtensionBlocks[I].ByteCount, Frame.ExtensionBlocks[I].Bytes, &Control) == GIF_OK)
        Result.TransparentIndex = Control.TransparentColor;
    }
    if (Frame.ImageDesc.Left != 0 || Frame.ImageDesc.Top != 0 || Frame.ImageDesc.Width != File->SWidth ||
        Frame.ImageDesc.Height != File->SHeight)
      Result.Warnings.push_back("the frame does not cover the screen");
    // Indices without a palette entry become black, so Rgb still holds three bytes for every
    // index.
    for (uint8_t Index : Result.Indices) {
      const size_t At = static_cast<size_t>(Index) * 3;
      for (size_t C = 0; C < 3; ++C) Result.Rgb.push_back(At + 2 < Result.Palette.size() ? Result.Palette[At + C] : 0);
    }
  }
  DGifCloseFile(File, &Error);
  return Result;
}

// ---------------------------------------------------------------------------
// PNG

namespace {

// Serves as both the read pointer and the error pointer of libpng, so the input position and the
// jump target live together.
struct TPngSource {
  const std::vector<uint8_t>* Bytes;
  size_t Position = 0;
  TDecodedPng* Result;
  std::jmp_buf Jump;
};

// libpng expects the full Count or an error, never a short read; png_error ends in PngFatal and
// does not come back here.
void PngRead(png_structp Png, png_bytep Data, png_size_t Count) {
  auto* Source = static_cast<TPngSource*>(png_get_io_ptr(Png));
  if (Source->Bytes->size() - Source->Position < Count) png_error(Png, "read past the end of the file");
  std::memcpy(Data, Source->Bytes->data() + Source->Position, Count);
  Source->Position += Count;
}

[[noreturn]] void PngFatal(png_structp Png, png_const_charp Message) {
  auto* Source = static_cast<TPngSource*>(png_get_error_ptr(Png));
  Source->Result->Error = Message;
  std::longjmp(Source->Jump, 1);
}

void PngWarning(png_structp Png, png_const_charp Message) {
  static_cast<TPngSource*>(png_get_error_ptr(Png))->Result->Warnings.push_back(Message);
}

}  // namespace

TDecodedPng DecodePng(const std::vector<uint8_t>& Bytes) {
  TDecodedPng Result;
  TPngSource Source{&Bytes, 0, &Result, {}};
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Source, PngFatal, PngWarning);
  png_infop Info = png_create_info_struct(Png);
  png_infop End = png_create_info_struct(Png);
  std::vector<png_bytep> Rows;
  if (setjmp(Source.Jump) != 0) {
    png_destroy_read_struct(&Png, &Info, &End);
    return Result;
  }
  // Every check on: a wrong CRC, even in an ancillary chunk, is an error.
  png_set_crc_action(Png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_read_fn(Png, &Source, PngRead);
  png_read_info(Png, Info);
  Result.Width = static_cast<int>(png_get_image_width(Png, Info));
  Result.Height = static_cast<int>(png_get_image_height(Png, Info));
  const int ColorType = png_get_color_type(Png, Info);
  png_bytep Alpha = nullptr;
  int AlphaCount = 0;
  png_color_16p TransparentColor = nullptr;
  // Transparency and bit depth are taken before png_read_update_info, which rewrites Info to
  // describe the converted output. A grey image's tRNS chunk takes neither branch.
  if (png_get_tRNS(Png, Info, &Alpha, &AlphaCount, &TransparentColor) != 0 && ColorType == PNG_COLOR_TYPE_RGB &&
      TransparentColor != nullptr) {
    Result.HasTransparentColor = true;
    const int Depth = png_get_bit_depth(Png, Info);
    // Keeps the high byte of a 16-bit sample, as png_set_strip_16 does for the pixels, so 0x12FF
    // becomes 0x12 in both.
    const auto Narrow = [&](png_uint_16 V) { return static_cast<uint8_t>(Depth == 16 ? V >> 8 : V); };
    Result.TransparentRgb[0] = Narrow(TransparentColor->red);
    Result.TransparentRgb[1] = Narrow(TransparentColor->green);
    Result.TransparentRgb[2] = Narrow(TransparentColor->blue);
  } else if (ColorType == PNG_COLOR_TYPE_PALETTE && Alpha != nullptr) {
    // Palette transparency: the colour of the one entry that is clear.
    png_colorp Palette = nullptr;
    int Entries = 0;
    png_get_PLTE(Png, Info, &Palette, &Entries);
    int Clear = -1, Partial = 0;
    for (int I = 0; I < AlphaCount && I < Entries; ++I) {
      // A second clear entry also lands in Partial, since 0 is not 255. Alphas 255, 0, 255 give
      // Clear = 1 and Partial = 0, so entry 1 is reported; 0, 0 or 0, 128 give Partial = 1 and
      // report nothing.
      if (Alpha[I] == 0 && Clear < 0) Clear = I;
      else if (Alpha[I] != 255) ++Partial;
    }
    if (Clear >= 0 && Partial == 0) {
      Result.HasTransparentColor = true;
      Result.TransparentRgb[0] = Palette[Clear].red;
      Result.TransparentRgb[1] = Palette[Clear].green;
      Result.TransparentRgb[2] = Palette[Clear].blue;
    }
  }
  // To 8-bit RGB without alpha: the pixels as stored, transparency aside.
  png_set_strip_16(Png);
  // Spreads samples smaller than a byte to one per byte. All these conversions must be requested
  // before png_read_update_info.
  png_set_packing(Png);
  if (ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(Png);
  if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(Png);
    png_set_gray_to_rgb(Png);
  }
  // Expanding a palette turns its tRNS entries into an alpha channel, so dropping alpha is needed
  // there too to end up with the three bytes a pixel that Rgb is sized for.
  png_set_strip_alpha(Png);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  Result.Rgb.resize(static_cast<size_t>(Result.Width) * Result.Height * 3);
  // An interlaced image is filled in over several passes, so png_read_image needs pointers to all
  // rows at once; Rgb must not be resized after this.
  for (int Y = 0; Y < Result.Height; ++Y) Rows.push_back(Result.Rgb.data() + static_cast<size_t>(Y) * Result.Width * 3);
  png_read_image(Png, Rows.data());
  // Reads and checks the chunks from the pixels up to IEND. Only then does Position tell whether
  // anything follows the image.
  png_read_end(Png, End);
  if (Source.Position != Bytes.size()) Result.Warnings.push_back("bytes after IEND");
  png_destroy_read_struct(&Png, &Info, &End);
  return Result;
}

}  // namespace henkan::test
