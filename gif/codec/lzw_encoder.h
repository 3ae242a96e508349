// The GIF LZW encoder: variable-width codes from a clear code on, a string
// table in an open-addressing hash table, codes packed lowest bit first
// into the data sub-blocks of TGIFWriter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gif_stream.h"
#include <henkan/gif/gif_types.h>
#include <henkan/platform/streams.h>
#include <henkan/platform/wide_paths.h>

namespace henkan {

// The string table: 8009 slots (a prime), each holding Key << 12 | Code,
// all bits set when free. A key is Prefix << 8 | Pixel.
class THashTable {
 public:
  static constexpr int kSlots = 8009;
  static constexpr uint32_t kFree = 0xFFFFFFFF;

  THashTable();
  void Clear();
  void Insert(uint32_t Key, int16_t Code);
  // The code stored for Key, or -1.
  int16_t Lookup(uint32_t Key) const;

  // The slot holding Key, or the free slot where Insert would store it;
  // Entry receives the slot's content.
  int FindSlot(uint32_t Key, uint32_t& Entry) const {
    const int Slot = StartSlot(Key);
    Entry = FSlots[static_cast<size_t>(Slot)];
    if (Entry == kFree || (Entry >> kCodeBits) == Key) return Slot;
    return ProbeFrom(Slot, Key, Entry);
  }
  // The probe walk past a start slot holding another key.
  int ProbeFrom(int Slot, uint32_t Key, uint32_t& Entry) const {
    for (int Probes = 1;; ++Probes) {
      Slot = Probes < kDoublingProbes ? NextSlot(Slot) : (Slot + 1 == kSlots ? 0 : Slot + 1);
      Entry = FSlots[static_cast<size_t>(Slot)];
      if (Entry == kFree || (Entry >> kCodeBits) == Key) return Slot;
    }
  }
  int FindSlot(uint32_t Key) const {
    uint32_t Entry;
    return FindSlot(Key, Entry);
  }
  bool IsFree(int Slot) const { return FSlots[static_cast<size_t>(Slot)] == kFree; }
  static int16_t CodeOf(uint32_t Entry) { return static_cast<int16_t>(Entry & kCodeMask); }
  int16_t CodeAt(int Slot) const { return static_cast<int16_t>(FSlots[static_cast<size_t>(Slot)] & kCodeMask); }
  void Store(int Slot, uint32_t Key, int16_t Code) {
    FSlots[static_cast<size_t>(Slot)] = (Key << kCodeBits) | static_cast<uint32_t>(Code);
  }

  static int StartSlot(uint32_t Key) { return static_cast<int>((Key ^ (Key >> 4)) % kSlots); }
  // StartSlot(Prefix << 8 | Pixel) without the division: Key ^ (Key >> 4)
  // is (Prefix ^ Prefix >> 4) << 8 plus the low byte Pixel ^ Pixel >> 4 ^
  // (Prefix & 15) << 4, so the remainder is the prefix part's, looked up,
  // plus that byte, less kSlots once if it went past.
  static int StartSlot(uint32_t Prefix, uint32_t Pixel) {
    const uint32_t Sum = kPrefixRemainders[Prefix] + (Pixel ^ (Pixel >> 4) ^ ((Prefix & 0xF) << 4));
    return static_cast<int>(Sum >= kSlots ? Sum - kSlots : Sum);
  }
  // FindSlot of Prefix << 8 | Pixel, starting through the table above.
  int FindSlot(uint32_t Prefix, uint32_t Pixel, uint32_t& Entry) const {
    const uint32_t Key = (Prefix << 8) | Pixel;
    int Slot = StartSlot(Prefix, Pixel);
    Entry = FSlots[static_cast<size_t>(Slot)];
    if (Entry == kFree || (Entry >> kCodeBits) == Key) [[likely]]
      return Slot;
    return ProbeFrom(Slot, Key, Entry);
  }
  // 2h modulo the table size; slot 0 leads to the last slot.
  static int NextSlot(int Slot) {
    if (Slot == 0) return kSlots - 1;
    const int Next = Slot - (kSlots - Slot);
    return Next < 0 ? Next + kSlots : Next;
  }

  // The doubling probe from one slot visits at most 4004 slots (2 has that
  // order modulo 8009) plus slot 0 leading into them, while a table can hold
  // up to 4089 strings. Past that many probes, the walk goes on slot by
  // slot: it meets a free slot before it could repeat, and the walk any
  // lookup that would have ended is left as it was.
  static constexpr int kDoublingProbes = 4005;

 private:
  static constexpr int kCodeBits = 12;
  static constexpr uint32_t kCodeMask = 0xFFF;
  // ((P ^ P >> 4) << 8) mod kSlots for every 12-bit prefix P.
  static constexpr std::array<uint16_t, 4096> kPrefixRemainders = [] {
    std::array<uint16_t, 4096> Remainders{};
    for (uint32_t P = 0; P < 4096; ++P) Remainders[P] = static_cast<uint16_t>(((P ^ (P >> 4)) << 8) % kSlots);
    return Remainders;
  }();

  std::array<uint32_t, kSlots> FSlots;
};

// The shared state of a GIF image data encoder: bit output and pixel walk.
class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;

  // Writes one frame's image data block: the minimum code size, the data
  // sub-blocks and the terminator. AData holds AHeight rows of AWidth
  // indices, each below AMaxColor.
  void Compress(TStream& AStream, int ABitsPerPixel, int32_t AWidth, int32_t AHeight, bool AInterlace,
                const uint8_t* AData, int32_t AMaxColor);

  const TGIFWarning& Warning() const { return FOnWarning; }
  void SetWarning(TGIFWarning Value) { FOnWarning = std::move(Value); }

 protected:
  virtual void EmitCode(int32_t Code);
  virtual void EmitClear() = 0;
  virtual void CompressPixels() = 0;

  // The code output of EmitCode, for subclasses that add to it.
  void OutputCode(int32_t Code) {
    FOutputBucket = FOutputBits > 0 ? (FOutputBucket & ((1 << FOutputBits) - 1)) | (Code << FOutputBits) : Code;
    FOutputBits += FBitsPerCode;
    while (FOutputBits >= 8) {
      FGIFStream->PutByte(static_cast<uint8_t>(FOutputBucket));
      FOutputBucket >>= 8;
      FOutputBits -= 8;
    }
    if (Code == FEOFCode)
      while (FOutputBits > 0) {
        FGIFStream->PutByte(static_cast<uint8_t>(FOutputBucket));
        FOutputBucket >>= 8;
        FOutputBits -= 8;
      }
  }
  // Raises the error of a pixel beyond the colour table.
  [[noreturn]] static void InvalidColor();

  TGIFWarning FOnWarning;
  int32_t FMaxColor = 0;
  uint8_t FBitsPerPixel = 0;
  TStream* FStream = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FInterlace = false;
  const uint8_t* FData = nullptr;
  std::unique_ptr<TGIFWriter> FGIFStream;
  int32_t FOutputBucket = 0;
  int32_t FOutputBits = 0;
  bool FClearFlag = false;
  int32_t FBitsPerCode = 0;
  int32_t FInitialBitsPerCode = 0;
  int16_t FMaxCode = 0;
  int16_t FClearCode = 0;
  int16_t FEOFCode = 0;
  int16_t FBaseCode = 0;
  // The walk: the next pixel, the pixels left in the current run (a row
  // when interlaced, else the whole frame), the row and the pass.
  const uint8_t* FPixel = nullptr;
  int64_t FRunLeft = 0;
  int32_t FY = 0;
  int32_t FPass = 0;
};

class TLZWEncoder final : public TGIFEncoder {
 public:
#if HENKAN_WIDE_PATHS
  // Whether the pixels go through the plain walk (EmitCode and the table's
  // Lookup and Insert for every string) instead of the inlined one; both
  // write the same bytes. Read at Compress.
  bool PlainWalk() const { return FPlainWalk; }
  void SetPlainWalk(bool Value) { FPlainWalk = Value; }
#endif

 protected:
  void EmitCode(int32_t Code) override;
  void EmitClear() override;
  void CompressPixels() override;

 private:
  // Largest code of a width of 12 bits; the width never grows beyond.
  static constexpr int32_t kMaxBits = 12;
  // When the next string would get this code, the table starts afresh.
  static constexpr int16_t kTableFull = 4095;

  // Feeds Count pixels from Run through the string table.
  void CompressRun(const uint8_t* Run, int64_t Count);
  void CompressRunPlain(const uint8_t* Run, int64_t Count);
#if HENKAN_WIDE_PATHS
  // The same with EmitCode inlined and the hot state in locals meanwhile
  // (the byte output could otherwise alias it), codes leaving four bytes at
  // a time and the table's start slot found without a division
  // (bench/wide_paths_bench measures it against the plain walk).
  template <bool CheckColors>
  void CompressRunInlined(const uint8_t* Run, int64_t Count);
  bool FPlainWalk = false;
#endif
  // Moves the walk to the next run of pixels; false at the end.
  bool NextRun();

  int16_t FPrefix = 0;
  int16_t FFreeEntry = 0;
  std::unique_ptr<THashTable> FHashTable;
};

}  // namespace henkan
