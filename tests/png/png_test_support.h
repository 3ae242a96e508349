// Looks at the PNG files under test beside the read-back library's libpng
// decode: the chunk framing with zlib's CRC, zlib's inflate, pngcheck; and
// files libpng writes itself (tests/support/reference_encoders.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <henkan/png/png_image.h>
#include <henkan/readback/readback.h>
#include "tests/support/reference_encoders.h"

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

// Rows of file samples for EncodeWithLibpng from samples row by row,
// channel by channel: packed from the most significant bit below 8 bits,
// big-endian at 16.
std::vector<std::vector<uint8_t>> PackSampleRows(const std::vector<uint32_t>& Samples, uint32_t Width, uint32_t Height,
                                                 int Channels, int BitDepth);

// Reads File into Image.
void LoadPngBytes(TPngImage& Image, const std::vector<uint8_t>& File);

// The bytes a save writes.
std::vector<uint8_t> SaveToBytes(TPngImage& Image);

// pngcheck's verdict on a file (true: "no errors").
bool PngcheckAccepts(const std::string& Path, std::string* Output = nullptr);

}  // namespace henkan::test
