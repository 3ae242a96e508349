#include "lzw_decoder.h"

#include <cstring>

namespace henkan {

namespace {

// Copies Length bytes from Source to Dest, which lies behind it: the bytes
// of a string are always written before a later code asks for them. With
// Slack bytes of room past the string, the copy goes in 8-byte steps and
// may write up to 7 bytes beyond it, which later strings overwrite (a step
// reads the bytes beyond the string only after they are behind the string
// in Dest, so the string's own bytes come out right).
inline void CopyString(uint8_t* Dest, const uint8_t* Source, size_t Length, size_t Room) {
  if (Room >= Length + 8) {
    for (size_t Done = 0; Done < Length; Done += 8) {
      uint64_t Chunk;
      std::memcpy(&Chunk, Source + Done, 8);
      std::memcpy(Dest + Done, &Chunk, 8);
    }
    return;
  }
  for (size_t I = 0; I < Length; ++I) Dest[I] = Source[I];
}

}  // namespace

TLZWDecodeResult TLZWDecoder::Decode(const uint8_t* Data, size_t Size, int MinCodeSize, uint8_t* Out, size_t Count) {
  Start(MinCodeSize, Out, Count);
  Feed(Data, Size);
  return Finish();
}

void TLZWDecoder::Start(int MinCodeSize, uint8_t* Out, size_t Count) {
  FOut = Out;
  FCount = Count;
  FAt = 0;
  FMinCodeSize = static_cast<uint32_t>(MinCodeSize);
  FBits = 0;
  FBitCount = 0;
  FDone = Count == 0;
  FResult = {};
  Restart();
}

// After a clear code, and at the start.
void TLZWDecoder::Restart() {
  FWidth = FMinCodeSize + 1;
  FMask = (1u << FWidth) - 1;
  FNext = (1u << FMinCodeSize) + 2;
  FPrevLength = 0;
}

bool TLZWDecoder::Feed(const uint8_t* Data, size_t Size) {
  if (FDone) return false;
  const uint32_t ClearCode = 1u << FMinCodeSize;
  const uint32_t EndCode = ClearCode + 1;
  uint8_t* const Out = FOut;
  const size_t Count = FCount;

  // The state in locals while the loop runs, back in the members after.
  uint32_t Width = FWidth, Mask = FMask, Next = FNext;
  size_t PrevOffset = FPrevOffset, PrevLength = FPrevLength, At = FAt;
  uint64_t Bits = FBits;
  uint32_t BitCount = FBitCount;
  const uint8_t* In = Data;
  const uint8_t* const InEnd = Data + Size;
  bool Done = false;

  while (At < Count) {
    if (BitCount < Width) {
      if (InEnd - In >= 8) {
        // Whole bytes into the free part of the bit buffer at once; the
        // bits of a byte only partly taken are ORed in again, unchanged, by
        // the next refill.
        uint64_t Word;
        std::memcpy(&Word, In, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        Word = __builtin_bswap64(Word);
#endif
        Bits |= Word << BitCount;
        In += (63 - BitCount) >> 3;
        BitCount |= 56;
      } else {
        while (BitCount <= 56 && In < InEnd) {
          Bits |= uint64_t{*In++} << BitCount;
          BitCount += 8;
        }
        // The rest of the code is in the next piece.
        if (BitCount < Width) break;
      }
    }
    const uint32_t Code = static_cast<uint32_t>(Bits) & Mask;
    Bits >>= Width;
    BitCount -= Width;

    if (Code == ClearCode) {
      Width = FMinCodeSize + 1;
      Mask = (1u << Width) - 1;
      Next = ClearCode + 2;
      PrevLength = 0;
      continue;
    }
    if (Code == EndCode) {
      FResult.EndedEarly = true;
      Done = true;
      break;
    }

    size_t Length;
    if (Code < ClearCode) {
      Out[At] = static_cast<uint8_t>(Code);
      Length = 1;
    } else if (Code < Next) {
      Length = FLength[Code];
      const size_t Room = Count - At;
      if (Length > Room) {
        CopyString(Out + At, Out + FOffset[Code], Room, Room);
        At = Count;
        break;
      }
      CopyString(Out + At, Out + FOffset[Code], Length, Room);
    } else if (Code == Next && PrevLength != 0) {
      // The string being defined: the previous one and its own first byte,
      // which directly follows it in the output.
      Length = PrevLength + 1;
      const size_t Room = Count - At;
      if (Length > Room) {
        CopyString(Out + At, Out + PrevOffset, Room, Room);
        At = Count;
        break;
      }
      CopyString(Out + At, Out + PrevOffset, PrevLength, Room);
      Out[At + PrevLength] = Out[PrevOffset];
    } else {
      FResult.BadCode = true;
      Done = true;
      break;
    }

    // The entry the previous string and this one's first byte make: the
    // previous string's bytes followed by the first byte of this one, which
    // lie together in the output.
    if (PrevLength != 0) {
      if (Next < kMaxCodes) {
        FOffset[Next] = static_cast<uint32_t>(PrevOffset);
        FLength[Next] = static_cast<uint16_t>(PrevLength + 1);
        ++Next;
        if (Next == (1u << Width) && Width < kMaxCodeBits) {
          ++Width;
          Mask = (1u << Width) - 1;
        }
      } else {
        FResult.TableFull = true;
      }
    }
    PrevOffset = At;
    PrevLength = Length;
    At += Length;
  }

  FWidth = Width;
  FMask = Mask;
  FNext = Next;
  FPrevOffset = PrevOffset;
  FPrevLength = PrevLength;
  FAt = At;
  FBits = Bits;
  FBitCount = BitCount;
  FDone = Done || At == Count;
  return !FDone;
}

TLZWDecodeResult TLZWDecoder::Finish() {
  // Codes that stopped short of the output without an end code ran out.
  if (!FDone && FAt < FCount) FResult.EndedEarly = true;
  FResult.Decoded = FAt;
  // Whatever ended the codes, the image's other pixels are index 0.
  if (FAt < FCount) std::memset(FOut + FAt, 0, FCount - FAt);
  FDone = true;
  return FResult;
}

}  // namespace henkan
