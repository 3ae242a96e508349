#include "gif/lzw_encoder.h"

#include <cstring>

#include "gif/gif_exception.h"
#include "gif/gif_messages.h"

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
  Stream = &AStream;
  Width = AWidth;
  Height = AHeight;
  Interlace = AInterlace;
  Data = AData;
  MaxColor = AMaxColor;
  BitsPerPixel = static_cast<uint8_t>(ABitsPerPixel < kMinCodeSize ? kMinCodeSize : ABitsPerPixel);

  InitialBitsPerCode = BitsPerPixel + 1;
  BitsPerCode = InitialBitsPerCode;
  MaxCode = static_cast<int16_t>((1 << BitsPerCode) - 1);
  ClearCode = static_cast<int16_t>(1 << BitsPerPixel);
  EOFCode = static_cast<int16_t>(ClearCode + 1);
  BaseCode = static_cast<int16_t>(ClearCode + 2);

  AStream.WriteBuffer(&BitsPerPixel, 1);

  OutputBucket = 0;
  OutputBits = 0;
  ClearFlag = false;
  cX = Interlace ? int64_t{Width} : int64_t{Width} * Height;
  Y = 0;
  Pass = 0;
  Pixel = Data;

  GIFStream = std::make_unique<TGIFWriter>(AStream);
  GIFStream->SetOnWarning(FOnWarning);
  try {
    if (Data != nullptr && Height > 0 && Width > 0) CompressPixels();
    EmitCode(EOFCode);
  } catch (...) {
    // What was produced reaches the stream (the writer's destructor writes
    // the pending sub-block); the data block stays without its terminator.
    GIFStream.reset();
    throw;
  }
  GIFStream->Flush();
  GIFStream.reset();
  const uint8_t Terminator = kBlockTerminator;
  AStream.WriteBuffer(&Terminator, 1);
}

// ---------------------------------------------------------------------------

void TLZWEncoder::EmitCode(int32_t Code) {
  OutputCode(Code);
  // The width changes only after the code went out at the old width.
  if (ClearFlag) {
    BitsPerCode = InitialBitsPerCode;
    MaxCode = static_cast<int16_t>((1 << BitsPerCode) - 1);
    ClearFlag = false;
  } else if (FreeEntry > MaxCode) {
    ++BitsPerCode;
    MaxCode = static_cast<int16_t>(BitsPerCode == kMaxBits ? 1 << kMaxBits : (1 << BitsPerCode) - 1);
  }
}

void TLZWEncoder::EmitClear() {
  ClearFlag = true;
  EmitCode(ClearCode);
  HashTable->Clear();
  FreeEntry = static_cast<int16_t>(ClearCode + 2);
}

bool TLZWEncoder::NextRun() {
  if (!Interlace) return false;
  Y += kPassStep[Pass];
  while (Y >= Height) {
    // A pass without rows inside the frame is skipped.
    if (++Pass > 3) return false;
    Y = kPassStart[Pass];
  }
  Pixel = Data + static_cast<int64_t>(Y) * Width;
  cX = Width;
  return true;
}

void TLZWEncoder::CompressRun(const uint8_t* Run, int64_t Count) {
#if HENKAN_WIDE_PATHS
  if (!FPlainWalk) {
    if (MaxColor >= 256) CompressRunInlined<false>(Run, Count);
    else CompressRunInlined<true>(Run, Count);
    return;
  }
#endif
  CompressRunPlain(Run, Count);
}

// The string so far is Prefix; a pixel that extends it to a known string
// continues, any other ends it: its code goes out and the longer string
// gets the next free code, or the table starts afresh when it is full.
void TLZWEncoder::CompressRunPlain(const uint8_t* Run, int64_t Count) {
  for (const uint8_t* End = Run + Count; Run != End; ++Run) {
    const uint8_t C = *Run;
    if (C >= MaxColor) InvalidColor();
    const uint32_t Key = (static_cast<uint32_t>(static_cast<uint16_t>(Prefix)) << 8) | C;
    const int16_t Code = HashTable->Lookup(Key);
    if (Code >= 0) {
      Prefix = Code;
      continue;
    }
    EmitCode(Prefix);
    Prefix = C;
    if (FreeEntry >= kTableFull) EmitClear();
    else HashTable->Insert(Key, FreeEntry++);
  }
}

#if HENKAN_WIDE_PATHS
template <bool CheckColors>
void TLZWEncoder::CompressRunInlined(const uint8_t* Run, int64_t Count) {
  THashTable& Table = *HashTable;
  TGIFWriter& Output = *GIFStream;
  const int32_t Limit = MaxColor;
  int16_t Current = Prefix;
  // Codes gather in a 64-bit bucket and leave four bytes at a time; the
  // bytes are those of the 32-bit bucket, lowest bit first.
  uint64_t Bucket = 0;
  int32_t Bits = 0, Width = 0;
  int16_t Max = 0, Free = 0;
  const auto Load = [&] {
    Bits = OutputBits;
    Bucket = Bits > 0 ? static_cast<uint64_t>(OutputBucket) & ((uint64_t{1} << Bits) - 1) : 0;
    Width = BitsPerCode;
    Max = MaxCode;
    Free = FreeEntry;
  };
  const auto Save = [&] {
    for (; Bits >= 8; Bits -= 8, Bucket >>= 8) Output.PutByte(static_cast<uint8_t>(Bucket));
    Prefix = Current;
    OutputBucket = static_cast<int32_t>(Bucket);
    OutputBits = Bits;
    BitsPerCode = Width;
    MaxCode = Max;
    FreeEntry = Free;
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
    Bits += Width;
    if (Bits >= 32) {
      Output.PutWord(static_cast<uint32_t>(Bucket));
      Bucket >>= 32;
      Bits -= 32;
    }
    if (Free > Max) {
      ++Width;
      Max = static_cast<int16_t>(Width == kMaxBits ? 1 << kMaxBits : (1 << Width) - 1);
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
  HashTable = std::make_unique<THashTable>();
  struct TTableRelease {
    std::unique_ptr<THashTable>& Table;
    ~TTableRelease() { Table.reset(); }
  } Release{HashTable};

  EmitClear();
  if (*Pixel >= MaxColor) InvalidColor();
  Prefix = *Pixel;
  CompressRun(Pixel + 1, cX - 1);
  while (NextRun()) CompressRun(Pixel, cX);
  EmitCode(Prefix);
}

}  // namespace henkan
