#include "tests/png/png_test_support.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

#include "tests/support/test_files.h"

namespace henkan::test {

namespace {

uint32_t Be32(const uint8_t* P) { return (uint32_t{P[0]} << 24) | (uint32_t{P[1]} << 16) | (uint32_t{P[2]} << 8) | P[3]; }

struct TReadSource {
  const std::vector<uint8_t>* File;
  size_t Position;
};

void ReadFromVector(png_structp Png, png_bytep Out, png_size_t Count) {
  auto* Source = static_cast<TReadSource*>(png_get_io_ptr(Png));
  if (Source->Position + Count > Source->File->size()) png_error(Png, "read past the end");
  std::memcpy(Out, Source->File->data() + Source->Position, Count);
  Source->Position += Count;
}

void CountWarning(png_structp Png, png_const_charp) { ++*static_cast<int*>(png_get_error_ptr(Png)); }

void RecordError(png_structp Png, png_const_charp Message) {
  auto* Warnings = static_cast<int*>(png_get_error_ptr(Png));
  (void)Warnings;
  std::strncpy(static_cast<char*>(png_get_mem_ptr(Png)), Message, 255);
  png_longjmp(Png, 1);
}

// All C++ objects live outside the part that may jump.
bool DecodeInto(const std::vector<uint8_t>& File, TDecodedPng& Out, std::vector<std::vector<uint8_t>>& Rows,
                char* ErrorText) {
  TReadSource Source{&File, 0};
  png_structp Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &Out.Warnings, RecordError, CountWarning,
                                             ErrorText, nullptr, nullptr);
  if (Png == nullptr) return false;
  png_infop Info = png_create_info_struct(Png);
  std::vector<png_bytep> RowPointers;
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return false;
  }
  png_set_read_fn(Png, &Source, ReadFromVector);
  png_read_info(Png, Info);
  Out.Width = png_get_image_width(Png, Info);
  Out.Height = png_get_image_height(Png, Info);
  Out.BitDepth = png_get_bit_depth(Png, Info);
  Out.ColorType = png_get_color_type(Png, Info);
  Out.Interlace = png_get_interlace_type(Png, Info);
  Out.Channels = png_get_channels(Png, Info);
  png_colorp Palette = nullptr;
  int PaletteCount = 0;
  if (png_get_PLTE(Png, Info, &Palette, &PaletteCount) != 0)
    for (int I = 0; I < PaletteCount; ++I) Out.Palette.insert(Out.Palette.end(), {Palette[I].red, Palette[I].green, Palette[I].blue});
  png_bytep TrnsAlpha = nullptr;
  int TrnsCount = 0;
  png_color_16p TrnsColor = nullptr;
  if (png_get_tRNS(Png, Info, &TrnsAlpha, &TrnsCount, &TrnsColor) != 0) {
    if (Out.ColorType == PNG_COLOR_TYPE_PALETTE) Out.Trns.assign(TrnsAlpha, TrnsAlpha + TrnsCount);
    else if (Out.ColorType == PNG_COLOR_TYPE_GRAY) Out.Trns = {static_cast<uint8_t>(TrnsColor->gray >> 8), static_cast<uint8_t>(TrnsColor->gray)};
    else
      Out.Trns = {static_cast<uint8_t>(TrnsColor->red >> 8),   static_cast<uint8_t>(TrnsColor->red),
                  static_cast<uint8_t>(TrnsColor->green >> 8), static_cast<uint8_t>(TrnsColor->green),
                  static_cast<uint8_t>(TrnsColor->blue >> 8),  static_cast<uint8_t>(TrnsColor->blue)};
  }
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  const size_t RowBytes = png_get_rowbytes(Png, Info);
  Rows.assign(Out.Height, std::vector<uint8_t>(RowBytes));
  RowPointers.resize(Out.Height);
  for (uint32_t Y = 0; Y < Out.Height; ++Y) RowPointers[Y] = Rows[Y].data();
  png_read_image(Png, RowPointers.data());
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  return true;
}

void WriteToVector(png_structp Png, png_bytep Data, png_size_t Count) {
  auto* Out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  Out->insert(Out->end(), Data, Data + Count);
}

void FlushNothing(png_structp) {}

bool EncodeInto(std::vector<uint8_t>& Out, uint32_t Width, uint32_t Height, int BitDepth, int ColorType, bool Adam7,
                std::vector<png_bytep>& RowPointers, const std::vector<uint8_t>& Palette, const std::vector<uint8_t>& Trns,
                std::vector<png_color>& Colors) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (Png == nullptr) return false;
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  png_set_write_fn(Png, &Out, WriteToVector, FlushNothing);
  png_set_IHDR(Png, Info, Width, Height, BitDepth, ColorType, Adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!Palette.empty()) png_set_PLTE(Png, Info, Colors.data(), static_cast<int>(Colors.size()));
  png_color_16 Key{};
  if (!Trns.empty()) {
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
  png_set_filter(Png, 0, PNG_ALL_FILTERS);
  png_write_info(Png, Info);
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
  for (const auto& Row : Rows) RowPointers.push_back(const_cast<png_bytep>(Row.data()));
  std::vector<png_color> Colors;
  for (size_t I = 0; I + 2 < Palette.size(); I += 3) Colors.push_back({Palette[I], Palette[I + 1], Palette[I + 2]});
  if (!EncodeInto(Out, Width, Height, BitDepth, ColorType, Adam7, RowPointers, Palette, Trns, Colors)) return {};
  return Out;
}

std::vector<TParsedChunk> ParseChunks(const std::vector<uint8_t>& File) {
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<TParsedChunk> Chunks;
  if (File.size() < 8 || std::memcmp(File.data(), Signature, 8) != 0) return {};
  size_t At = 8;
  while (At < File.size()) {
    if (File.size() - At < 12) return {};
    const uint32_t Length = Be32(&File[At]);
    if (File.size() - At - 12 < Length) return {};
    TParsedChunk C;
    C.Type.assign(reinterpret_cast<const char*>(&File[At + 4]), 4);
    C.Data.assign(File.begin() + static_cast<std::ptrdiff_t>(At + 8), File.begin() + static_cast<std::ptrdiff_t>(At + 8 + Length));
    // zlib's own CRC-32 is the reference here.
    const uLong Crc = crc32(0, &File[At + 4], 4 + Length);
    C.CrcOk = Crc == Be32(&File[At + 8 + Length]);
    Chunks.push_back(std::move(C));
    At += 12 + Length;
  }
  return Chunks;
}

std::vector<uint8_t> JoinIdat(const std::vector<TParsedChunk>& Chunks) {
  std::vector<uint8_t> Data;
  for (const TParsedChunk& C : Chunks)
    if (C.Type == "IDAT") Data.insert(Data.end(), C.Data.begin(), C.Data.end());
  return Data;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& Stream, bool* Ok) {
  std::vector<uint8_t> Out;
  z_stream Z{};
  inflateInit(&Z);
  Z.next_in = const_cast<Bytef*>(Stream.data());
  Z.avail_in = static_cast<uInt>(Stream.size());
  int Result = Z_OK;
  uint8_t Buffer[65536];
  while (Result == Z_OK) {
    Z.next_out = Buffer;
    Z.avail_out = sizeof Buffer;
    Result = inflate(&Z, Z_NO_FLUSH);
    Out.insert(Out.end(), Buffer, Buffer + (sizeof Buffer - Z.avail_out));
  }
  const bool Complete = Result == Z_STREAM_END && Z.avail_in == 0;
  inflateEnd(&Z);
  if (Ok != nullptr) *Ok = Complete;
  return Out;
}

TDecodedPng DecodeWithLibpng(const std::vector<uint8_t>& File) {
  TDecodedPng Out;
  std::vector<std::vector<uint8_t>> Rows;
  char ErrorText[256] = {};
  if (!DecodeInto(File, Out, Rows, ErrorText)) {
    Out.Error = ErrorText;
    return Out;
  }
  const int Depth = Out.BitDepth;
  const size_t PerRow = size_t{Out.Width} * static_cast<size_t>(Out.Channels);
  Out.Samples.reserve(PerRow * Out.Height);
  for (const auto& Row : Rows) {
    for (size_t I = 0; I < PerRow; ++I) {
      if (Depth == 16) {
        Out.Samples.push_back((uint32_t{Row[2 * I]} << 8) | Row[2 * I + 1]);
      } else if (Depth == 8) {
        Out.Samples.push_back(Row[I]);
      } else {
        const size_t Bit = I * static_cast<size_t>(Depth);
        Out.Samples.push_back((Row[Bit / 8] >> (8 - Depth - Bit % 8)) & ((1u << Depth) - 1));
      }
    }
  }
  Out.Ok = true;
  return Out;
}

std::vector<uint8_t> SaveToBytes(TPngImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

bool PngcheckAccepts(const std::string& Path, std::string* Output) {
  std::string Out, Err;
  const int Code = RunCommand({"pngcheck", "-v", Path}, &Out, &Err);
  if (Output != nullptr) *Output = Out + Err;
  return Code == 0 && Out.find("No errors detected") != std::string::npos;
}

}  // namespace henkan::test
