// Independent readers of the PNG files under test: chunk framing with CRC
// check, zlib inflate and a full libpng decode to plain samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png/png_image.h"

namespace henkan::test {

struct TParsedChunk {
  std::string Type;
  std::vector<uint8_t> Data;
  bool CrcOk = false;
};

// The chunks after the signature; an empty list when the signature or the
// framing is wrong.
std::vector<TParsedChunk> ParseChunks(const std::vector<uint8_t>& File);
// All IDAT data joined.
std::vector<uint8_t> JoinIdat(const std::vector<TParsedChunk>& Chunks);
// A complete zlib stream inflated; Ok false when it is not one.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& Stream, bool* Ok = nullptr);

struct TDecodedPng {
  bool Ok = false;
  std::string Error;
  uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0, Interlace = 0;
  int Channels = 0;
  // Samples row by row, channel by channel, at the file's bit depth.
  std::vector<uint32_t> Samples;
  std::vector<uint8_t> Palette;  // red, green, blue per entry
  std::vector<uint8_t> Trns;     // the tRNS data as libpng reports it
  int Warnings = 0;
  uint32_t Sample(uint32_t X, uint32_t Y, int Channel) const {
    return Samples[(size_t{Y} * Width + X) * static_cast<size_t>(Channels) + static_cast<size_t>(Channel)];
  }
};

TDecodedPng DecodeWithLibpng(const std::vector<uint8_t>& File);

// A file written by libpng from rows of file samples (packed below 8 bits,
// big-endian at 16), with an optional palette and tRNS.
std::vector<uint8_t> EncodeWithLibpng(uint32_t Width, uint32_t Height, int BitDepth, int ColorType, bool Adam7,
                                      const std::vector<std::vector<uint8_t>>& Rows,
                                      const std::vector<uint8_t>& Palette = {}, const std::vector<uint8_t>& Trns = {});

// The bytes a save writes.
std::vector<uint8_t> SaveToBytes(TPngImage& Image);

// pngcheck's verdict on a file (true: "no errors").
bool PngcheckAccepts(const std::string& Path, std::string* Output = nullptr);

}  // namespace henkan::test
