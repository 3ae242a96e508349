// The GIF LZW decoder: the codes of one image's data (the sub-blocks joined)
// back into pixel indices, in the order the file holds them.
//
// Every string of the table was written into the output once, when its code
// was first decoded, so an entry is only where that happened (an offset)
// and how long it is: decoding a code copies the bytes from there, instead
// of walking a prefix chain backwards byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace henkan {

// What stopped a decode short of a clean end, as a reader reports damage.
struct TLZWDecodeResult {
  // Pixels the codes filled; the rest of the output is 0.
  size_t Decoded = 0;
  // The codes ended (end code, or no more data) before the output was full.
  bool EndedEarly = false;
  // A code beyond the table (or a string code with no string before it):
  // decoding stopped there.
  bool BadCode = false;
  // The table filled and codes went on without a clear code: they were
  // decoded with the full table, adding no entries.
  bool TableFull = false;
};

class TLZWDecoder {
 public:
  static constexpr int kMaxCodeBits = 12;
  static constexpr int kMaxCodes = 1 << kMaxCodeBits;
  // Minimum code sizes a GIF decoder accepts. The highest, 11, starts at
  // codes of the widest size there is; browsers decode up to it (giflib
  // stops at 8). A pixel is one byte: a literal code beyond 255 keeps its
  // low byte, as browsers keep it.
  static constexpr int kMinCodeSizeLow = 1;
  static constexpr int kMinCodeSizeHigh = kMaxCodeBits - 1;

  // Decodes the codes in Data (Size bytes, lowest bit first) with the given
  // LZW minimum code size (kMinCodeSizeLow to kMinCodeSizeHigh) into Out,
  // Count pixels. Codes past the last pixel are ignored; pixels the codes
  // do not reach are set to 0.
  TLZWDecodeResult Decode(const uint8_t* Data, size_t Size, int MinCodeSize, uint8_t* Out, size_t Count);

  // The same in pieces, as the codes arrive: Start, then Feed with the
  // codes piece after piece (any split gives what Decode gives for the
  // whole), then Finish. Feed answers whether the decoder wants more: false
  // once the output is full or the codes have ended.
  void Start(int MinCodeSize, uint8_t* Out, size_t Count);
  bool Feed(const uint8_t* Data, size_t Size);
  TLZWDecodeResult Finish();

 private:
  void Restart();

  // String of code C (at or above the first string code): Length bytes at
  // Offset of the output.
  std::array<uint32_t, kMaxCodes> FOffset{};
  std::array<uint16_t, kMaxCodes> FLength{};

  // The state between pieces.
  uint8_t* FOut = nullptr;
  size_t FCount = 0;
  size_t FAt = 0;
  uint32_t FMinCodeSize = 0;
  uint32_t FWidth = 0;
  uint32_t FMask = 0;
  uint32_t FNext = 0;
  // The string the previous code produced: where it starts and how long it
  // is; FPrevLength 0 right after a clear code.
  size_t FPrevOffset = 0;
  size_t FPrevLength = 0;
  // Bits not yet taken, lowest first; above FBitCount only bits of bytes
  // still to be taken.
  uint64_t FBits = 0;
  uint32_t FBitCount = 0;
  bool FDone = false;
  TLZWDecodeResult FResult;
};

}  // namespace henkan
