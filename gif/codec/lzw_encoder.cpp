#include "lzw_encoder.h"

#include <cstring>

#include <henkan/gif/gif_exception.h>
#include "model/gif_messages.h"

namespace henkan {

namespace {

// GIF allows no minimum code size below 2, nor above 8 bits of index.
constexpr int kMinCodeSize = 2;
constexpr int kMaxCodeSize = 8;

// Interlaced rows come in four passes: first row and row step of each.
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

}  // namespace

THashTable::THashTable() { Clear(); }

void THashTable::Clear() { std::memset(FSlots.data(), 0xFF, sizeof(FSlots)); }

void THashTable::Insert(uint32_t Key, int16_t Code) { Store(FindSlot(Key), Key, Code); }

int16_t THashTable::Lookup(uint32_t Key) const {
  const int Slot = FindSlot(Key);
  return IsFree(Slot) ? int16_t{-1} : CodeAt(Slot);
}

// ---------------------------------------------------------------------------

void TGIFEncoder::InvalidColor() { throw GIFException(msg::kColorNotInTable); }

void TGIFEncoder::EmitCode(int32_t Code) { OutputCode(Code); }

void TGIFEncoder::Compress(TStream& AStream, int ABitsPerPixel, int32_t AWidth, int32_t AHeight, bool AInterlace,
                           const uint8_t* AData, int32_t AMaxColor) {
  if (ABitsPerPixel > kMaxCodeSize) throw GIFException(msg::kInvalidBitsPerPixel);
  FStream = &AStream;
  FWidth = AWidth;
  FHeight = AHeight;
  FInterlace = AInterlace;
  FData = AData;
  FMaxColor = AMaxColor;
  FBitsPerPixel = static_cast<uint8_t>(ABitsPerPixel < kMinCodeSize ? kMinCodeSize : ABitsPerPixel);

  FInitialBitsPerCode = FBitsPerPixel + 1;
  FBitsPerCode = FInitialBitsPerCode;
  FMaxCode = static_cast<int16_t>((1 << FBitsPerCode) - 1);
  FClearCode = static_cast<int16_t>(1 << FBitsPerPixel);
  FEOFCode = static_cast<int16_t>(FClearCode + 1);
  FBaseCode = static_cast<int16_t>(FClearCode + 2);

  AStream.WriteBuffer(&FBitsPerPixel, 1);

  FOutputBucket = 0;
  FOutputBits = 0;
  FClearFlag = false;
  FRunLeft = FInterlace ? int64_t{FWidth} : int64_t{FWidth} * FHeight;
  FY = 0;
  FPass = 0;
  FPixel = FData;

  FGIFStream = std::make_unique<TGIFWriter>(AStream);
  FGIFStream->SetOnWarning(FOnWarning);
  try {
    if (FData != nullptr && FHeight > 0 && FWidth > 0) CompressPixels();
    EmitCode(FEOFCode);
  } catch (...) {
    // What was produced reaches the stream (the writer's destructor writes
    // the pending sub-block); the data block stays without its terminator.
    FGIFStream.reset();
    throw;
  }
  FGIFStream->Flush();
  FGIFStream.reset();
  const uint8_t Terminator = kBlockTerminator;
  AStream.WriteBuffer(&Terminator, 1);
}

// ---------------------------------------------------------------------------

void TLZWEncoder::EmitCode(int32_t Code) {
  OutputCode(Code);
  // The width changes only after the code went out at the old width.
  if (FClearFlag) {
    FBitsPerCode = FInitialBitsPerCode;
    FMaxCode = static_cast<int16_t>((1 << FBitsPerCode) - 1);
    FClearFlag = false;
  } else if (FFreeEntry > FMaxCode) {
    ++FBitsPerCode;
    FMaxCode = static_cast<int16_t>(FBitsPerCode == kMaxBits ? 1 << kMaxBits : (1 << FBitsPerCode) - 1);
  }
}

void TLZWEncoder::EmitClear() {
  FClearFlag = true;
  EmitCode(FClearCode);
  FHashTable->Clear();
  FFreeEntry = static_cast<int16_t>(FClearCode + 2);
}

bool TLZWEncoder::NextRun() {
  if (!FInterlace) return false;
  FY += kPassStep[FPass];
  while (FY >= FHeight) {
    // A pass without rows inside the frame is skipped.
    if (++FPass > 3) return false;
    FY = kPassStart[FPass];
  }
  FPixel = FData + static_cast<int64_t>(FY) * FWidth;
  FRunLeft = FWidth;
  return true;
}

void TLZWEncoder::CompressRun(const uint8_t* Run, int64_t Count) {
#if HENKAN_WIDE_PATHS
  if (!FPlainWalk) {
    if (FMaxColor >= 256) CompressRunInlined<false>(Run, Count);
    else CompressRunInlined<true>(Run, Count);
    return;
  }
#endif
  CompressRunPlain(Run, Count);
}

// The string so far is FPrefix; a pixel that extends it to a known string
// continues, any other ends it: its code goes out and the longer string
// gets the next free code, or the table starts afresh when it is full.
void TLZWEncoder::CompressRunPlain(const uint8_t* Run, int64_t Count) {
  for (const uint8_t* End = Run + Count; Run != End; ++Run) {
    const uint8_t C = *Run;
    if (C >= FMaxColor) InvalidColor();
    const uint32_t Key = (static_cast<uint32_t>(static_cast<uint16_t>(FPrefix)) << 8) | C;
    const int16_t Code = FHashTable->Lookup(Key);
    if (Code >= 0) {
      FPrefix = Code;
      continue;
    }
    EmitCode(FPrefix);
    FPrefix = C;
    if (FFreeEntry >= kTableFull) EmitClear();
    else FHashTable->Insert(Key, FFreeEntry++);
  }
}

#if HENKAN_WIDE_PATHS
template <bool CheckColors>
void TLZWEncoder::CompressRunInlined(const uint8_t* Run, int64_t Count) {
  THashTable& Table = *FHashTable;
  TGIFWriter& Output = *FGIFStream;
  const int32_t Limit = FMaxColor;
  int16_t Current = FPrefix;
  // Codes gather in a 64-bit bucket and leave four bytes at a time; the
  // bytes are those of the 32-bit bucket, lowest bit first.
  uint64_t Bucket = 0;
  int32_t Bits = 0, CodeBits = 0;
  int16_t Max = 0, Free = 0;
  const auto Load = [&] {
    Bits = FOutputBits;
    Bucket = Bits > 0 ? static_cast<uint64_t>(FOutputBucket) & ((uint64_t{1} << Bits) - 1) : 0;
    CodeBits = FBitsPerCode;
    Max = FMaxCode;
    Free = FFreeEntry;
  };
  const auto Save = [&] {
    for (; Bits >= 8; Bits -= 8, Bucket >>= 8) Output.PutByte(static_cast<uint8_t>(Bucket));
    FPrefix = Current;
    FOutputBucket = static_cast<int32_t>(Bucket);
    FOutputBits = Bits;
    FBitsPerCode = CodeBits;
    FMaxCode = Max;
    FFreeEntry = Free;
  };
  Load();
  for (const uint8_t* End = Run + Count; Run != End; ++Run) {
    const uint8_t C = *Run;
    if (CheckColors && C >= Limit) {
      Save();
      InvalidColor();
    }
    const uint32_t Key = (static_cast<uint32_t>(static_cast<uint16_t>(Current)) << 8) | C;
    uint32_t Entry;
    const int Slot = Table.FindSlot(static_cast<uint16_t>(Current), C, Entry);
    if (Entry != THashTable::kFree) {
      Current = THashTable::CodeOf(Entry);
      continue;
    }
    // EmitCode(Current) with the state in locals: no clear is pending here,
    // so after the output only the growth rule applies.
    Bucket |= static_cast<uint64_t>(static_cast<uint16_t>(Current)) << Bits;
    Bits += CodeBits;
    if (Bits >= 32) {
      Output.PutWord(static_cast<uint32_t>(Bucket));
      Bucket >>= 32;
      Bits -= 32;
    }
    if (Free > Max) {
      ++CodeBits;
      Max = static_cast<int16_t>(CodeBits == kMaxBits ? 1 << kMaxBits : (1 << CodeBits) - 1);
    }
    Current = C;
    if (Free >= kTableFull) {
      Save();
      EmitClear();
      Load();
    } else {
      // The free slot the search ended on is the one Insert would choose.
      Table.Store(Slot, Key, Free);
      ++Free;
    }
  }
  Save();
}
#endif

void TLZWEncoder::CompressPixels() {
  FHashTable = std::make_unique<THashTable>();
  struct TTableRelease {
    std::unique_ptr<THashTable>& Table;
    ~TTableRelease() { Table.reset(); }
  } Release{FHashTable};

  EmitClear();
  if (*FPixel >= FMaxColor) InvalidColor();
  FPrefix = *FPixel;
  CompressRun(FPixel + 1, FRunLeft - 1);
  while (NextRun()) CompressRun(FPixel, FRunLeft);
  EmitCode(FPrefix);
}

}  // namespace henkan
