/*
 * Keeps the colour table of a GIF as an array of RGB entries, converts it from and to palettes,
 * DIB tables and the stream's bytes, and finds colours in it. The array may be longer than the
 * table: entries below FCount are in use, the rest is spare room. The bulk loaders share one path:
 * clear, reserve, copy, then set the count and report the change. FOptimized marks a table sorted
 * by use, and steers the search until a colour is added or deleted or the table is cleared.
 */
#include <henkan/gif/gif_color_map.h>

#include <algorithm>
#include <cstring>

#include <henkan/gif/gif_exception.h>
#include "gif_messages.h"

namespace henkan {

namespace {

// Allocation steps: small tables get 16 entries at once, larger ones some
// slack so that appending colour by colour reallocates rarely.
constexpr int32_t kSmallAllocation = 16;
constexpr int32_t kAllocationSlack = 31;

}  // namespace

// The smallest width whose power of two holds Count entries: 5 colours need 3 bits, 256 need 8. A
// single colour still takes 1 bit; only an empty table gives 0.
int ColorBitsFor(int32_t Count) {
  if (Count <= 0) return 0;
  int Bits = 1;
  while ((int32_t{1} << Bits) < Count) ++Bits;
  return Bits;
}

// Red sits in the lowest byte and blue in the third; the highest byte is dropped.
TGIFColor TGIFColorMap::Color2RGB(TColor Color) {
  const auto Value = static_cast<uint32_t>(Color);
  return {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value >> 16)};
}

TColor TGIFColorMap::RGB2Color(TGIFColor Color) {
  return static_cast<TColor>(Color.Red | (Color.Green << 8) | (Color.Blue << 16));
}

// Makes room without changing FCount. Asking for 17 entries allocates 48, asking for 230 stops at
// 256.
void TGIFColorMap::Reserve(int32_t Wanted) {
  if (Wanted <= Capacity()) return;
  const int32_t Allocation = Wanted <= kSmallAllocation ? kSmallAllocation : std::min(Wanted + kAllocationSlack, kMaxColors);
  FColorMap.resize(static_cast<size_t>(std::max(Allocation, Wanted)));
}

void TGIFColorMap::Clear() {
  // Swapping with an empty table also gives the storage back.
  TColorMap().swap(FColorMap);
  FCount = 0;
  FOptimized = false;
}

int32_t TGIFColorMap::IndexOf(TColor Color) const {
  const TGIFColor Wanted = Color2RGB(Color);
  // A sorted table is searched from its most used end, so the lowest index
  // of a repeated colour wins; otherwise the latest entry does.
  if (FOptimized) {
    for (int32_t I = 0; I < FCount; ++I)
      if (FColorMap[I] == Wanted) return I;
  } else {
    for (int32_t I = FCount - 1; I >= 0; --I)
      if (FColorMap[I] == Wanted) return I;
  }
  return -1;
}

int32_t TGIFColorMap::Add(TColor Color) {
  if (FCount >= kMaxColors) throw GIFException(msg::kColorTableOverflow);
  Reserve(FCount + 1);
  FColorMap[FCount] = Color2RGB(Color);
  const int32_t Index = FCount++;
  FOptimized = false;
  Changed();
  return Index;
}

// A full table still answers for a colour it holds; only a new one makes Add throw.
int32_t TGIFColorMap::AddUnique(TColor Color) {
  const int32_t Index = IndexOf(Color);
  return Index >= 0 ? Index : Add(Color);
}

// Later entries move down by one, so pixels that use a higher index must be renumbered by the
// caller. Deleting the last entry shifts nothing.
void TGIFColorMap::Delete(int32_t Index) {
  if (Index < 0 || Index >= FCount) throw GIFException(msg::kInvalidColorIndex);
  std::copy(FColorMap.begin() + Index + 1, FColorMap.begin() + FCount, FColorMap.begin() + Index);
  --FCount;
  FOptimized = false;
  Changed();
}

TColor TGIFColorMap::ColorAt(int32_t Index) {
  if (Index < 0 || Index >= FCount) {
    // A bad index is reported and read as entry 0; an empty table has no such entry, so it throws.
    Warning(TGIFSeverity::gsWarning, msg::kInvalidColorIndex);
    if (FCount == 0) throw GIFException(msg::kEmptyColorMap);
    Index = 0;
  }
  return RGB2Color(FColorMap[Index]);
}

void TGIFColorMap::SetColorAt(int32_t Index, TColor Color) {
  if (Index < 0 || Index >= FCount) throw GIFException(msg::kInvalidColorIndex);
  FColorMap[Index] = Color2RGB(Color);
  Changed();
}

int TGIFColorMap::BitsPerPixel() const { return ColorBitsFor(FCount); }

void TGIFColorMap::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TGIFColorMap*>(Source)) {
    // The import clears this table before copying, so assigning a map to itself would lose its
    // colours.
    if (Other == this) return;
    ImportColorMap(Other->Data(), Other->Count());
    // Set after the import, whose Clear resets the flag.
    FOptimized = Other->Optimized();
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TGIFColorMap::ImportColorMap(const TGIFColor* Map, int32_t ACount) {
  // The count is checked before the table is touched, so a bad call leaves
  // the map as it was.
  if (ACount < 0 || ACount > kMaxColors) throw GIFException(msg::kColorTableOverflow);
  Clear();
  if (ACount == 0) return;
  Reserve(ACount);
  std::copy(Map, Map + ACount, FColorMap.begin());
  FCount = ACount;
  Changed();
}

void TGIFColorMap::ImportColorTable(const TRGBQuad* Pal, int32_t ACount) {
  if (ACount < 0 || ACount > kMaxColors) throw GIFException(msg::kColorTableOverflow);
  Clear();
  if (ACount == 0) return;
  Reserve(ACount);
  for (int32_t I = 0; I < ACount; ++I) FColorMap[I] = {Pal[I].rgbRed, Pal[I].rgbGreen, Pal[I].rgbBlue};
  FCount = ACount;
  Changed();
}

void TGIFColorMap::ImportPalette(const HPALETTE& Palette) {
  Clear();
  std::array<TPaletteEntry, kMaxColors> Entries{};
  const auto Got = static_cast<int32_t>(GetPaletteEntries(Palette, 0, Entries));
  if (Got == 0) return;
  Reserve(Got);
  for (int32_t I = 0; I < Got; ++I) FColorMap[I] = {Entries[I].peRed, Entries[I].peGreen, Entries[I].peBlue};
  FCount = Got;
  Changed();
}

void TGIFColorMap::ImportDIBColors(HBITMAP Handle) {
  Clear();
  TRGBQuadArray Table{};
  int32_t Got = 0;
  if (Handle != nullptr && Handle->BitCount() <= 8) {
    const auto Colors = Handle->ColorTable();
    // A section declares how many of its table entries it uses.
    const uint32_t Used = Handle->Header().biClrUsed;
    // A biClrUsed of 0 means the whole table; 10 used out of 16 gives 10.
    Got = static_cast<int32_t>(Used != 0 && Used < Colors.size() ? Used : Colors.size());
    Got = std::min(Got, kMaxColors);
    std::copy(Colors.begin(), Colors.begin() + Got, Table.begin());
  }
  ImportColorTable(Table.data(), Got);
  // With no colours ImportColorTable returns before its own Changed, so this call reports the
  // emptied map.
  Changed();
}

HPALETTE TGIFColorMap::ExportPalette() const {
  if (FCount == 0) return nullptr;
  std::vector<TPaletteEntry> Entries(static_cast<size_t>(FCount));
  for (int32_t I = 0; I < FCount; ++I)
    Entries[I] = {FColorMap[I].Red, FColorMap[I].Green, FColorMap[I].Blue, PC_NOCOLLAPSE};
  return CreatePalette(Entries);
}

void TGIFColorMap::SaveToStream(TStream& Stream) const {
  if (FCount == 0) return;
  const int32_t Written = int32_t{1} << BitsPerPixel();
  // The table is padded with zeroed entries to a power of two: 5 colours are written as 8. The
  // copy is needed because storage can be shorter than that: 200 colours may have room for 231,
  // while 256 are written.
  std::array<TGIFColor, kMaxColors> Table{};
  std::copy(FColorMap.begin(), FColorMap.begin() + FCount, Table.begin());
  Stream.WriteBuffer(Table.data(), static_cast<int64_t>(Written) * sizeof(TGIFColor));
}

void TGIFColorMap::LoadFromStream(TStream& Stream, int32_t ACount) {
  if (ACount < 0 || ACount > kMaxColors) throw GIFException(msg::kColorTableOverflow);
  std::array<TGIFColor, kMaxColors> Table{};
  // Read into a local table first, so a read that throws leaves the map as it was.
  Stream.ReadBuffer(Table.data(), static_cast<int64_t>(ACount) * sizeof(TGIFColor));
  Clear();
  if (ACount == 0) return;
  Reserve(ACount);
  std::copy(Table.begin(), Table.begin() + ACount, FColorMap.begin());
  FCount = ACount;
  Changed();
}

}  // namespace henkan
